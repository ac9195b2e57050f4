/*
 * Fills the calibration fields from their comma-separated hexadecimal text with a single swscanf
 * call.
 */
#include "CalibText.h"

int ParseCalibText(LPCWSTR pszCalib, UINT auField[CALIB_FIELDS])
{
    return swscanf(pszCalib, L"%x,%x,%x,%x,%x,%x,%x", &auField[0], &auField[1], &auField[2], &auField[3],
                   &auField[4], &auField[5], &auField[6]);
}
