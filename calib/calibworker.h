/* The calibration worker: the thread that captures the four raw points and hands the record to the
   driver, and the globals it shares with the program's window. Valid C++03. */
#ifndef NRV_CALIBWORKER_H
#define NRV_CALIBWORKER_H

#include <windows.h>
#include <winioctl.h>

#include "touchdrv.h"

/* All set up by start-up before the worker exists. */
extern HANDLE g_hDevice;   /* NRV1:; after start-up only the worker sends requests on it */
extern HWND g_hWnd;        /* the calibration window, target of the worker's posts */
extern HANDLE g_hEvent;    /* auto-reset; the window signals it once per pass */
extern LONG g_bCancel;     /* 0 or 1; only the window writes it, every access is one Interlocked call */
extern CALIBDATA g_CalibData; /* written and sent only by the worker */

/* Milliseconds between two polls of a capture. */
#define CALIB_POLL_MS 50

/* Thread procedure: one pass of calibration per signal of g_hEvent, until cancelled. Returns 0. */
DWORD WINAPI CalibThread(LPVOID pvParam);

/* Captures the raw point of the next touch. TRUE: written to *ppt; FALSE: cancelled, *ppt untouched. */
BOOL GetCalibPoint(POINT *ppt);

#endif
