/* The worker talks to the driver so that the window stays responsive while a target waits for its
   touch. It reaches the window only by posting messages; the window reaches it only through
   g_hEvent and g_bCancel, which it sets before it signals. */
#include <string.h>

#include "calibdata.h"
#include "calibmsg.h"
#include "calibworker.h"

/* The targets in capture order; ComputeCalibData expects its points in this order. */
static const LPARAM c_rglTargets[CALIB_POINTS] = {
    TARGET_TOP_LEFT, TARGET_BOTTOM_RIGHT, TARGET_BOTTOM_LEFT, TARGET_TOP_RIGHT};

/* Not cleared between passes: a completed pass overwrites all four before they are used. */
static POINT g_rgptRaw[CALIB_POINTS];

static BOOL IsCancelled()
{
    return InterlockedCompareExchange(&g_bCancel, 0, 0) != 0;
}

BOOL GetCalibPoint(POINT *ppt)
{
    CALIBPOINT cp;
    BOOL bResult = FALSE;

    memset(&cp, 0, sizeof(cp));
    DeviceIoControl(g_hDevice, IOCTL_TOUCH_START_CAPTURE, NULL, 0, NULL, 0, NULL, NULL);
    cp.dwStatus = CALIB_STATUS_PENDING;
    /* A failed poll leaves the buffer as it was, which reads as not ready. */
    while (cp.dwStatus != CALIB_STATUS_READY) {
        DeviceIoControl(g_hDevice, IOCTL_TOUCH_GET_CAPTURE, NULL, 0, &cp, sizeof(cp), NULL, NULL);
        Sleep(CALIB_POLL_MS);
        if (IsCancelled())
            break;
    }
    /* A point reported by the last poll counts even when the flag was seen after it. */
    if (cp.dwStatus == CALIB_STATUS_READY) {
        ppt->x = cp.x;
        ppt->y = cp.y;
        bResult = TRUE;
    }
    return bResult;
}

/* A cancelled pass still shows every target and gives each one a capture; it sends no record. */
static void RunPass()
{
    int i;

    memset(&g_CalibData, 0, sizeof(g_CalibData));
    for (i = 0; i < CALIB_POINTS; i++) {
        PostMessageW(g_hWnd, WM_CALIB_TARGET, 0, c_rglTargets[i]);
        GetCalibPoint(&g_rgptRaw[i]);
    }
    PostMessageW(g_hWnd, WM_CALIB_TARGET, 0, TARGET_NONE);
    if (IsCancelled())
        return;

    ComputeCalibData(g_rgptRaw, &g_CalibData);
    DeviceIoControl(g_hDevice, IOCTL_TOUCH_SET_CALIB, &g_CalibData, sizeof(g_CalibData), NULL, 0, NULL, NULL);
    PostMessageW(g_hWnd, WM_CALIB_DONE, 0, 0);
}

DWORD WINAPI CalibThread(LPVOID)
{
    /* The flag is not looked at between the wake-up and the pass: a signal always runs one pass. */
    while (!IsCancelled()) {
        WaitForSingleObject(g_hEvent, INFINITE);
        RunPass();
    }
    return 0;
}
