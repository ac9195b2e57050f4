/* Prints a value of HKEY_LOCAL_MACHINE as "type SIZE bytes HEX", or "error N". The command line is
   KEY|VALUE. A first query with a 1-byte buffer checks that a short buffer reports the size needed. */
#include <stdio.h>
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPWSTR lpCmdLine, int)
{
    WCHAR szKey[256];
    WCHAR *pszValue = NULL;
    wcsncpy(szKey, lpCmdLine, 255);
    szKey[255] = 0;
    for (WCHAR *p = szKey; *p; p++) {
        if (*p == L'|') {
            *p = 0;
            pszValue = p + 1;
            break;
        }
    }
    if (!pszValue)
        return 1;

    HKEY hKey;
    LONG lResult = RegOpenKeyExW(HKEY_LOCAL_MACHINE, szKey, 0, 0, &hKey);
    if (lResult != ERROR_SUCCESS) {
        printf("error %ld\n", (long)lResult);
        return 0;
    }
    DWORD dwType = 0;
    BYTE abSmall[1];
    DWORD cbNeeded = sizeof(abSmall);
    lResult = RegQueryValueExW(hKey, pszValue, NULL, &dwType, abSmall, &cbNeeded);
    if (lResult != ERROR_SUCCESS && lResult != ERROR_MORE_DATA) {
        printf("error %ld\n", (long)lResult);
        RegCloseKey(hKey);
        return 0;
    }
    BYTE abData[512];
    DWORD cbData = sizeof(abData);
    lResult = RegQueryValueExW(hKey, pszValue, NULL, &dwType, abData, &cbData);
    RegCloseKey(hKey);
    if (lResult != ERROR_SUCCESS) {
        printf("error %ld\n", (long)lResult);
        return 0;
    }
    printf("type %lu size %lu needed %lu bytes ", (unsigned long)dwType, (unsigned long)cbData,
           (unsigned long)cbNeeded);
    for (DWORD i = 0; i < cbData; i++)
        printf("%02x", abData[i]);
    printf("\n");
    return 0;
}
