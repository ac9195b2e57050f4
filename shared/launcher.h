/* The calibration launcher of the two dialog programs: probe the calibration program's file, then
   start it on its own. Valid C++03. */
#ifndef NRV_LAUNCHER_H
#define NRV_LAUNCHER_H

#include <afxwin.h>

#define NRV_CALIBRATOR_PATH L"\\Windows\\NrvusbCalib.exe"

/* Shows pszMissingText in a box owned by pOwner when the program file does not open for reading
   without sharing; otherwise starts it and returns at once, keeping nothing of it. */
void LaunchCalibrator(CWnd *pOwner, LPCWSTR pszMissingText);

#endif
