/* The cross check's stand-in for what only the device has, so that the dialog programs build for
   a desktop Windows with their sources as they are. The check includes it ahead of each source
   and resource script of the loader and the settings program; the programs never include it.
   Valid C++03. */
#ifndef NRV_CEDESKTOP_H
#define NRV_CEDESKTOP_H

/* The caption's OK button is a device style; a desktop caption has none. */
#ifndef WS_EX_CAPTIONOKBTN
#define WS_EX_CAPTIONOKBTN 0
#endif

#ifndef RC_INVOKED
#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The device manager's calls (coredll on the device). A desktop has no device manager: both
   fail with ERROR_NOT_SUPPORTED, ActivateDeviceEx with INVALID_HANDLE_VALUE as the device's does. */
HANDLE WINAPI ActivateDeviceEx(LPCWSTR lpszDevKey, LPCVOID lpRegEnts, DWORD cRegEnts, LPVOID lpvParam);
BOOL WINAPI DeactivateDevice(HANDLE hDevice);

#ifdef __cplusplus
}
#endif
#endif /* RC_INVOKED */

#endif
