/* The "Calib" registry text: seven comma-separated hexadecimal fields, the first four the touch
   range's minimum x, minimum y, maximum x and maximum y. */
#ifndef CALIBTEXT_H
#define CALIBTEXT_H

#include <windows.h>

#define CALIB_FIELDS 7

/* Converts the text's fields in order until one does not fit; returns how many were converted
   (EOF, -1, for a text with nothing to convert). The fields after the last converted are not set. */
int ParseCalibText(LPCWSTR pszCalib, UINT auField[CALIB_FIELDS]);

#endif
