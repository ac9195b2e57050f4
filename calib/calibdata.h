/* The calibration record computed from four raw touches. Valid C++03. */
#ifndef NRV_CALIBDATA_H
#define NRV_CALIBDATA_H

#include <windows.h>
#include <winioctl.h>

#include "touchdrv.h"

/* Number of raw points a pass captures, in the order of the targets: top left, bottom right,
   bottom left, top right. */
#define CALIB_POINTS 4

/* Fills words 0 to 3 and 6 to 13 of a cleared record from the raw points in capture order. */
void ComputeCalibData(const POINT rgptRaw[CALIB_POINTS], CALIBDATA *pcd);

#endif
