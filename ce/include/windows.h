/* The one header a program of the device includes. */
#ifndef CE_WINDOWS_H
#define CE_WINDOWS_H

#include "windef.h"
#include "winerror.h"
#include "winbase.h"
#include "winreg.h"
#include "cewchar.h"
#include "wingdi.h"
#include "winuser.h"
#include "winres_api.h"

#ifndef RC_INVOKED
#ifdef __cplusplus
extern "C" {
#endif

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nShowCmd);

#ifdef __cplusplus
}
#endif

#endif /* RC_INVOKED */

#endif
