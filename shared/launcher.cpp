#include "launcher.h"

#include <string.h>

void LaunchCalibrator(CWnd *pOwner, LPCWSTR pszMissingText)
{
    WCHAR szPath[256];
    memset(szPath, 0, sizeof(szPath));
    wcscpy(szPath, NRV_CALIBRATOR_PATH);

    /* a file another program holds without sharing counts as missing */
    HANDLE hFile = CreateFileW(szPath, GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE) {
        pOwner->MessageBox(pszMissingText, NULL, MB_OK);
        return;
    }
    CloseHandle(hFile);

    PROCESS_INFORMATION pi;
    memset(&pi, 0, sizeof(pi));
    /* nobody waits for the calibration program or reads its result */
    if (CreateProcessW(szPath, NULL, NULL, NULL, FALSE, 0, NULL, NULL, NULL, &pi)) {
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
}
