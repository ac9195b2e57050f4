/* The calibration window's private messages and the position codes of its targets. Valid C++03. */
#ifndef NRV_CALIBMSG_H
#define NRV_CALIBMSG_H

#include <windows.h>

/* wParam 0, lParam 0: start a pass of calibration (the window signals the worker). */
#define WM_CALIB_START (WM_USER + 1)
/* wParam 0, lParam a position code: show the target of that code, or none. */
#define WM_CALIB_TARGET (WM_USER + 2)
/* wParam 0, lParam 0: a new calibration record has been handed to the driver. */
#define WM_CALIB_DONE (WM_USER + 3)

/* Which corner of g_rcTargets carries the target; TARGET_NONE leaves the plain screen. */
#define TARGET_NONE 0
#define TARGET_TOP_LEFT 16
#define TARGET_BOTTOM_RIGHT 32
#define TARGET_BOTTOM_LEFT 256
#define TARGET_TOP_RIGHT 288

#endif
