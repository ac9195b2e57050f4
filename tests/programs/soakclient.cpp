/* One client of a load test: writes DWORD values under HKLM\Software\Soak, reads each back and
   asks the touch driver for its capture, over and over, until killed or COUNT rounds are done.
     soakclient NAME FIRST [COUNT]
   Round i writes NAME_(i mod 32) = FIRST + i and prints "w NAME_nn FIRST+i" once the registry has
   acknowledged it. Exit code 2: the key or NRV1: could not be opened; 3: a write failed; 4: a
   value read back differs from what was written. */
#include <stdio.h>
#include <windows.h>
#include <winioctl.h>

#include "touchdrv.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPWSTR lpCmdLine, int)
{
    WCHAR szBase[32];
    unsigned long ulFirst = 0;
    long lCount = -1;
    if (swscanf(lpCmdLine, L"%31s %lu %ld", szBase, &ulFirst, &lCount) < 2)
        return 1;

    HKEY hKey;
    DWORD dwDisposition;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Soak", 0, NULL, 0, 0, NULL, &hKey, &dwDisposition) != ERROR_SUCCESS)
        return 2;
    HANDLE hDevice = CreateFileW(NRV_DEVICE_NAME, NRV_DEVICE_ACCESS, NRV_DEVICE_SHARE, NULL, NRV_DEVICE_CREATION,
                                 NRV_DEVICE_FLAGS, NULL);
    if (hDevice == INVALID_HANDLE_VALUE)
        return 2;

    for (long i = 0; lCount < 0 || i < lCount; i++) {
        WCHAR szName[48];
        wsprintfW(szName, L"%s_%02d", szBase, (int)(i % 32));
        DWORD dwValue = (DWORD)(ulFirst + (unsigned long)i);
        if (RegSetValueExW(hKey, szName, 0, REG_DWORD, (const BYTE *)&dwValue, sizeof(dwValue)) != ERROR_SUCCESS)
            return 3;
        char szLine[64];
        int n = 0;
        for (const WCHAR *p = szName; *p && n < 47; p++)
            szLine[n++] = (char)*p;
        szLine[n] = 0;
        printf("w %s %lu\n", szLine, (unsigned long)dwValue);
        fflush(stdout);

        DWORD dwType = 0, dwRead = 0, cbRead = sizeof(dwRead);
        if (RegQueryValueExW(hKey, szName, NULL, &dwType, (BYTE *)&dwRead, &cbRead) != ERROR_SUCCESS || dwRead != dwValue)
            return 4;
        CALIBPOINT point = {CALIB_STATUS_PENDING, 0, 0};
        DeviceIoControl(hDevice, IOCTL_TOUCH_GET_CAPTURE, NULL, 0, &point, sizeof(point), NULL, NULL);
    }
    CloseHandle(hDevice);
    RegCloseKey(hKey);
    return 0;
}
