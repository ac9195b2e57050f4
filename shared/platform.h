/* The one place where the programs meet a platform other than the device. On the device the
   declarations of <windows.h> are used as they are. A desktop Windows SDK (the cross check builds
   NrvusbCalib with one) declares or does a few of the same things differently; they are adapted
   here so that the programs' own sources and resource scripts stay the same on both. Valid C++03;
   a desktop resource compile includes it ahead of the script. */
#ifndef NRV_PLATFORM_H
#define NRV_PLATFORM_H

#if defined(_WIN32) && !defined(_WIN32_WCE) && defined(RC_INVOKED)

/* A device static with SS_CENTERIMAGE centres a block of several lines vertically; a desktop one
   shows its text on one line, a '\n' as a box. The desktop keeps the lines and drops the centring. */
#include <winres.h>
#undef SS_CENTERIMAGE
#define SS_CENTERIMAGE 0

#elif defined(_WIN32) && !defined(_WIN32_WCE)

#include <windows.h>
/* The device's windows.h declares the C library's wide functions the programs call (swscanf,
   wcscpy, wcslen); a desktop declares them in <wchar.h>. */
#include <wchar.h>

/* The device's entry point is WinMain with a wide command line; on a Unicode desktop program
   the entry point of that shape is wWinMain. */
#define WinMain wWinMain
extern "C" int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nShowCmd);

/* A device dialog procedure returns BOOL; a desktop one returns INT_PTR, which is wider on 64-bit
   Windows. The program's procedure is called through an adapter of the desktop's shape. */
typedef BOOL(CALLBACK *NRV_DEVICE_DLGPROC)(HWND, UINT, WPARAM, LPARAM);

template <NRV_DEVICE_DLGPROC pfnDeviceProc>
INT_PTR CALLBACK NrvDesktopDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return pfnDeviceProc(hDlg, uMsg, wParam, lParam);
}

#define DialogBoxIndirectParamW(hInstance, pTemplate, hWndParent, pfnDialogProc, lInitParam) \
    DialogBoxIndirectParamW(hInstance, pTemplate, hWndParent, NrvDesktopDlgProc<pfnDialogProc>, lInitParam)

#elif !defined(RC_INVOKED)

#include <windows.h>

#endif

#endif
