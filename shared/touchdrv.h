/* The touch driver's stream device NRV1: as the tools see it: how to open it, its control codes and
   the records exchanged with it. Included after <windows.h> and <winioctl.h>; valid C++03. */
#ifndef NRV_TOUCHDRV_H
#define NRV_TOUCHDRV_H

#include <stddef.h>
#include <windows.h>
#include <winioctl.h>

/* Every program opens its own handle with these parameters; a failed open means no driver. */
#define NRV_DEVICE_NAME L"NRV1:"
#define NRV_DEVICE_ACCESS (GENERIC_READ | GENERIC_WRITE)
#define NRV_DEVICE_SHARE (FILE_SHARE_READ | FILE_SHARE_WRITE)
#define NRV_DEVICE_CREATION OPEN_EXISTING
#define NRV_DEVICE_FLAGS FILE_ATTRIBUTE_NORMAL

/* in: none; out: CALIBPOINT. */
#define IOCTL_TOUCH_GET_CAPTURE CTL_CODE(FILE_DEVICE_MOUSE, 0xA01, METHOD_BUFFERED, FILE_ANY_ACCESS)
/* in: none; out: none. The next touch is captured instead of moving the pointer. */
#define IOCTL_TOUCH_START_CAPTURE CTL_CODE(FILE_DEVICE_MOUSE, 0xA02, METHOD_BUFFERED, FILE_ANY_ACCESS)
/* in: CALIBDATA; out: none. */
#define IOCTL_TOUCH_SET_CALIB CTL_CODE(FILE_DEVICE_MOUSE, 0xA03, METHOD_BUFFERED, FILE_ANY_ACCESS)
/* in: none; out: RBNDELAY. */
#define IOCTL_TOUCH_GET_RBNDELAY CTL_CODE(FILE_DEVICE_MOUSE, 0xA14, METHOD_BUFFERED, FILE_ANY_ACCESS)
/* in: RBNDELAY; out: none. */
#define IOCTL_TOUCH_SET_RBNDELAY CTL_CODE(FILE_DEVICE_MOUSE, 0xA24, METHOD_BUFFERED, FILE_ANY_ACCESS)

/* dwStatus of CALIBPOINT: the caller's "not yet" mark, and the driver's "x and y hold a captured touch". */
#define CALIB_STATUS_PENDING 0x102B
#define CALIB_STATUS_READY 0x1667

typedef struct tagCALIBPOINT {
    DWORD dwStatus;
    LONG x; /* raw coordinates, in the driver's own units */
    LONG y;
} CALIBPOINT, *PCALIBPOINT;

typedef struct tagRBNDELAY {
    DWORD dwDelayMs; /* right-button delay in milliseconds */
    DWORD dwReserved; /* sent as 0 */
} RBNDELAY, *PRBNDELAY;

/* Raw values at the screen's edges and corners, extrapolated from four captured touches. */
typedef struct tagCALIBDATA {
    LONG xLeft; /* combined raw X at the edge on the top-left target's side */
    LONG yTop; /* combined raw Y at the edge on the top-left target's side */
    LONG xRight; /* combined raw X at the edge on the bottom-right target's side */
    LONG yBottom; /* combined raw Y at the edge on the bottom-right target's side */
    LONG reserved[2]; /* always 0 */
    POINT ptTopLeft; /* raw point at screen (0, 0) */
    POINT ptBottomRight; /* raw point at screen (W, H) */
    POINT ptBottomLeft; /* raw point at screen (0, H) */
    POINT ptTopRight; /* raw point at screen (W, 0) */
} CALIBDATA, *PCALIBDATA;

/* The layouts and codes are shared with a driver built elsewhere: any drift must stop the build. */
#define NRV_TOUCHDRV_CHECK(name, condition) typedef char nrv_touchdrv_check_##name[(condition) ? 1 : -1]

NRV_TOUCHDRV_CHECK(get_capture_code, IOCTL_TOUCH_GET_CAPTURE == 0xF2804);
NRV_TOUCHDRV_CHECK(start_capture_code, IOCTL_TOUCH_START_CAPTURE == 0xF2808);
NRV_TOUCHDRV_CHECK(set_calib_code, IOCTL_TOUCH_SET_CALIB == 0xF280C);
NRV_TOUCHDRV_CHECK(get_rbndelay_code, IOCTL_TOUCH_GET_RBNDELAY == 0xF2850);
NRV_TOUCHDRV_CHECK(set_rbndelay_code, IOCTL_TOUCH_SET_RBNDELAY == 0xF2890);

NRV_TOUCHDRV_CHECK(long_size, sizeof(LONG) == 4);
NRV_TOUCHDRV_CHECK(dword_size, sizeof(DWORD) == 4);
NRV_TOUCHDRV_CHECK(point_size, sizeof(POINT) == 8);

NRV_TOUCHDRV_CHECK(calibpoint_size, sizeof(CALIBPOINT) == 12);
NRV_TOUCHDRV_CHECK(calibpoint_status, offsetof(CALIBPOINT, dwStatus) == 0);
NRV_TOUCHDRV_CHECK(calibpoint_x, offsetof(CALIBPOINT, x) == 4);
NRV_TOUCHDRV_CHECK(calibpoint_y, offsetof(CALIBPOINT, y) == 8);

NRV_TOUCHDRV_CHECK(rbndelay_size, sizeof(RBNDELAY) == 8);
NRV_TOUCHDRV_CHECK(rbndelay_delay, offsetof(RBNDELAY, dwDelayMs) == 0);
NRV_TOUCHDRV_CHECK(rbndelay_reserved, offsetof(RBNDELAY, dwReserved) == 4);

NRV_TOUCHDRV_CHECK(calibdata_size, sizeof(CALIBDATA) == 56);
NRV_TOUCHDRV_CHECK(calibdata_x_left, offsetof(CALIBDATA, xLeft) == 0);
NRV_TOUCHDRV_CHECK(calibdata_y_top, offsetof(CALIBDATA, yTop) == 4);
NRV_TOUCHDRV_CHECK(calibdata_x_right, offsetof(CALIBDATA, xRight) == 8);
NRV_TOUCHDRV_CHECK(calibdata_y_bottom, offsetof(CALIBDATA, yBottom) == 12);
NRV_TOUCHDRV_CHECK(calibdata_reserved, offsetof(CALIBDATA, reserved) == 16);
NRV_TOUCHDRV_CHECK(calibdata_top_left, offsetof(CALIBDATA, ptTopLeft) == 24);
NRV_TOUCHDRV_CHECK(calibdata_bottom_right, offsetof(CALIBDATA, ptBottomRight) == 32);
NRV_TOUCHDRV_CHECK(calibdata_bottom_left, offsetof(CALIBDATA, ptBottomLeft) == 40);
NRV_TOUCHDRV_CHECK(calibdata_top_right, offsetof(CALIBDATA, ptTopRight) == 48);

#undef NRV_TOUCHDRV_CHECK

#endif
