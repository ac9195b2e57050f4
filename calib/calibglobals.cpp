/* The globals the calibration worker shares with start-up and the window. */
#include "calibworker.h"

HANDLE g_hDevice = INVALID_HANDLE_VALUE;
HWND g_hWnd = NULL;
HANDLE g_hEvent = NULL;
LONG g_bCancel = 0;
CALIBDATA g_CalibData;
