/* The window system's calls. */
#ifndef CE_WINUSER_H
#define CE_WINUSER_H

#include "windef.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
int WINAPI GetSystemMetrics(int nIndex);

/* Pointer input as a mouse or touch driver reports it; absolute coordinates run from 0 to 65535
   over the screen. */
#define MOUSEEVENTF_MOVE 0x0001
#define MOUSEEVENTF_LEFTDOWN 0x0002
#define MOUSEEVENTF_LEFTUP 0x0004
#define MOUSEEVENTF_RIGHTDOWN 0x0008
#define MOUSEEVENTF_RIGHTUP 0x0010
#define MOUSEEVENTF_ABSOLUTE 0x8000
void WINAPI mouse_event(DWORD dwFlags, DWORD dx, DWORD dy, DWORD dwData, ULONG_PTR dwExtraInfo);

#ifdef __cplusplus
}
#endif

#endif
