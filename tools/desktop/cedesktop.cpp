/* The desktop stand-in's device manager calls (cedesktop.h). */
#include "cedesktop.h"

extern "C" HANDLE WINAPI ActivateDeviceEx(LPCWSTR, LPCVOID, DWORD, LPVOID)
{
    SetLastError(ERROR_NOT_SUPPORTED);
    return INVALID_HANDLE_VALUE;
}

extern "C" BOOL WINAPI DeactivateDevice(HANDLE)
{
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}
