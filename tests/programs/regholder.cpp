/* Holds HKLM\Software\Held open while another program deletes the key and creates it again, then
   tries every registry call through the handle it held. Prints "open" once the handle is open, then
   "CALL RESULT" for each call. Exit code 2 when the key is not deleted and made again within 20 s. */
#include <stdio.h>
#include <windows.h>

static const WCHAR c_szHeld[] = L"Software\\Held";

static void Say(const char *pszCall, LONG lResult)
{
    printf("%s %ld\n", pszCall, (long)lResult);
    fflush(stdout);
}

/* Whether the key this handle had is gone and another of its name is there. */
static BOOL Replaced(HKEY hHeld)
{
    DWORD dw = 0, cb = sizeof(dw);
    if (RegQueryValueExW(hHeld, L"Kept", NULL, NULL, (BYTE *)&dw, &cb) != ERROR_KEY_DELETED)
        return FALSE;
    HKEY hNew;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, c_szHeld, 0, 0, &hNew) != ERROR_SUCCESS)
        return FALSE;
    RegCloseKey(hNew);
    return TRUE;
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    HKEY hHeld;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, c_szHeld, 0, 0, &hHeld) != ERROR_SUCCESS)
        return 1;
    Say("open", 0);
    DWORD dwStart = GetTickCount();
    while (!Replaced(hHeld)) {
        if (GetTickCount() - dwStart > 20000)
            return 2;
        Sleep(5);
    }

    DWORD dw = 7, cb = sizeof(dw), dwType = 0;
    Say("RegQueryValueExW", RegQueryValueExW(hHeld, L"Mark", NULL, &dwType, (BYTE *)&dw, &cb));
    Say("RegSetValueExW", RegSetValueExW(hHeld, L"Back", 0, REG_DWORD, (const BYTE *)&dw, sizeof(dw)));
    Say("RegDeleteValueW", RegDeleteValueW(hHeld, L"Mark"));
    HKEY hChild = NULL;
    DWORD dwDisposition = 0;
    Say("RegCreateKeyExW", RegCreateKeyExW(hHeld, L"Child", 0, NULL, 0, 0, NULL, &hChild, &dwDisposition));
    Say("RegOpenKeyExW", RegOpenKeyExW(hHeld, NULL, 0, 0, &hChild));
    Say("RegDeleteKeyW", RegDeleteKeyW(hHeld, L"Child"));
    WCHAR szName[64];
    DWORD cch = 64;
    Say("RegEnumKeyExW", RegEnumKeyExW(hHeld, 0, szName, &cch, NULL, NULL, NULL, NULL));
    cch = 64;
    cb = sizeof(dw);
    Say("RegEnumValueW", RegEnumValueW(hHeld, 0, szName, &cch, NULL, &dwType, (BYTE *)&dw, &cb));
    DWORD cValues = 0;
    Say("RegQueryInfoKeyW",
        RegQueryInfoKeyW(hHeld, NULL, NULL, NULL, NULL, NULL, NULL, &cValues, NULL, NULL, NULL, NULL));
    Say("RegFlushKey", RegFlushKey(hHeld));
    Say("RegCloseKey", RegCloseKey(hHeld));
    return 0;
}
