/* Writes COUNT DWORD values named NAME0000... under HKLM\Software\Test and prints "ok NAMEnnnn"
   after each write the registry acknowledged. Stops at the first failure with exit code 2. */
#include <stdio.h>
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPWSTR lpCmdLine, int)
{
    WCHAR szName[64];
    int nCount = 0;
    if (swscanf(lpCmdLine, L"%32s %d", szName, &nCount) != 2)
        return 1;

    HKEY hKey;
    DWORD dwDisposition;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Test", 0, NULL, 0, 0, NULL, &hKey, &dwDisposition) !=
        ERROR_SUCCESS)
        return 2;

    for (int i = 0; i < nCount; i++) {
        WCHAR szValue[80];
        wsprintfW(szValue, L"%s%04d", szName, i);
        DWORD dwData = (DWORD)i;
        if (RegSetValueExW(hKey, szValue, 0, REG_DWORD, (const BYTE *)&dwData, sizeof(dwData)) != ERROR_SUCCESS)
            return 2;
        char szLine[100];
        int n = 0;
        for (const WCHAR *p = szValue; *p && n < 90; p++)
            szLine[n++] = (char)*p;
        szLine[n] = 0;
        printf("ok %s\n", szLine);
        fflush(stdout);
    }
    RegCloseKey(hKey);
    return 0;
}
