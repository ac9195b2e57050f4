/* The registry probe of the differential check (tools/wine-diff): what a key handle means once its
   key is gone, and the answers' sizes and errors. A key deleted while a handle to it is open leaves
   that handle dead: every call through it fails and nothing is created again under it, even once
   another key has taken its name. Works in a key of its own, HKEY_CURRENT_USER\Software\NrvRegProbe,
   deleted at the start and at the end so that every run prints the same. Valid C++03. */
#include <stdio.h>
#include <windows.h>
#if defined(_WIN32) && !defined(_WIN32_WCE)
#include <wchar.h>
#define WinMain wWinMain
#endif

// The probe's own key. Every check works under it, so deleting it removes everything a run made.
static const WCHAR c_szProbe[] = L"Software\\NrvRegProbe";
// A subkey of c_szProbe; CheckDeletedKey deletes it through the parent's handle by the relative
// name Gone.
static const WCHAR c_szGone[] = L"Software\\NrvRegProbe\\Gone";

static void Say(const char *pszLine)
{
    printf("%s\n", pszLine);
    fflush(stdout);
}

static void SayNum(const char *pszFormat, long a, long b)
{
    char szLine[200];
    sprintf(szLine, pszFormat, a, b);
    Say(szLine);
}

static void SayName(const char *pszLabel, LONG lResult, LPCWSTR pszName, DWORD cch)
{
    char szLine[200];
    int n = sprintf(szLine, "%s %ld \"", pszLabel, (long)lResult);
    // The name is printed only when the call succeeded, and at most cch characters are read, so a
    // name that is cut off or unterminated is not read past its reported length. Characters
    // outside printable ASCII print as '?'.
    for (DWORD i = 0; lResult == ERROR_SUCCESS && i < cch && pszName[i] && n < 180; ++i)
        szLine[n++] = (pszName[i] >= 0x20 && pszName[i] < 0x7F) ? (char)pszName[i] : '?';
    sprintf(szLine + n, "\" length %ld", (long)cch);
    Say(szLine);
}

/* Removes the probe's key, its subkeys first (a desktop's RegDeleteKey keeps a key with subkeys). */
static void RemoveTree(HKEY hParent, LPCWSTR pszName)
{
    HKEY hKey;
    // A key that cannot be opened, including one that does not exist, is left as it is.
    if (RegOpenKeyExW(hParent, pszName, 0, KEY_ALL_ACCESS, &hKey) != ERROR_SUCCESS)
        return;
    WCHAR szChild[64];
    for (;;) {
        // RegEnumKeyExW writes the name's length back into cch, so the buffer size must be set
        // again before each call.
        DWORD cch = 64;
        // Index 0 is asked each time because removing a child moves the next one to the front. The
        // loop ends at the first enumeration that fails.
        if (RegEnumKeyExW(hKey, 0, szChild, &cch, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
            break;
        RemoveTree(hKey, szChild);
    }
    RegCloseKey(hKey);
    // The key is deleted through its parent only after its own handle is closed and its subkeys
    // are gone.
    RegDeleteKeyW(hParent, pszName);
}

static HKEY Create(HKEY hParent, LPCWSTR pszName, DWORD *pdwDisposition)
{
    HKEY hKey = NULL;
    DWORD dwDisposition = 0;
    LONG lResult = RegCreateKeyExW(hParent, pszName, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &hKey, &dwDisposition);
    // The disposition is passed back even when the create fails; it is then still 0.
    if (pdwDisposition)
        *pdwDisposition = dwDisposition;
    // Callers test for NULL to tell a failed create from a key; the error code itself is not kept.
    return lResult == ERROR_SUCCESS ? hKey : NULL;
}

static LONG SetDword(HKEY hKey, LPCWSTR pszName, DWORD dw)
{
    return RegSetValueExW(hKey, pszName, 0, REG_DWORD, (const BYTE *)&dw, sizeof(dw));
}

/* Every call through a handle whose key was deleted. */
static void CheckDeletedHandle(const char *pszWhose, HKEY hKey)
{
    char szLabel[100];
    DWORD dwType = 0, dw = 0, cb = sizeof(dw);
    // The doubled percent sign survives this sprintf as %ld. For "deleted" it makes the format
    // "deleted: RegQueryValueExW %ld", which SayNum then fills with the call's result.
    sprintf(szLabel, "%s: RegQueryValueExW %%ld", pszWhose);
    SayNum(szLabel, RegQueryValueExW(hKey, L"Kept", NULL, &dwType, (BYTE *)&dw, &cb), 0);
    sprintf(szLabel, "%s: RegSetValueExW %%ld", pszWhose);
    SayNum(szLabel, SetDword(hKey, L"Back", 7), 0);
    sprintf(szLabel, "%s: RegDeleteValueW %%ld", pszWhose);
    SayNum(szLabel, RegDeleteValueW(hKey, L"Kept"), 0);
    WCHAR szName[32];
    DWORD cch = 32;
    sprintf(szLabel, "%s: RegEnumKeyExW %%ld", pszWhose);
    SayNum(szLabel, RegEnumKeyExW(hKey, 0, szName, &cch, NULL, NULL, NULL, NULL), 0);
    // The key enumeration may have changed cch, and the value enumeration needs the full sizes
    // again.
    cch = 32;
    cb = sizeof(dw);
    sprintf(szLabel, "%s: RegEnumValueW %%ld", pszWhose);
    SayNum(szLabel, RegEnumValueW(hKey, 0, szName, &cch, NULL, &dwType, (BYTE *)&dw, &cb), 0);
    // 99 marks counts that the failing call leaves unwritten.
    DWORD cSubKeys = 99, cValues = 99;
    sprintf(szLabel, "%s: RegQueryInfoKeyW %%ld", pszWhose);
    SayNum(szLabel, RegQueryInfoKeyW(hKey, NULL, NULL, NULL, &cSubKeys, NULL, NULL, &cValues, NULL, NULL, NULL, NULL),
           0);
    HKEY hChild = NULL;
    DWORD dwDisposition = 0;
    sprintf(szLabel, "%s: RegCreateKeyExW of a subkey %%ld", pszWhose);
    SayNum(szLabel, RegCreateKeyExW(hKey, L"Child", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &hChild, &dwDisposition), 0);
    // A create through a dead handle should fail, but any key it did hand back is closed so that
    // it leaves no handle open.
    if (hChild)
        RegCloseKey(hChild);
    hChild = NULL;
    sprintf(szLabel, "%s: RegOpenKeyExW of a subkey %%ld", pszWhose);
    SayNum(szLabel, RegOpenKeyExW(hKey, L"Child", 0, KEY_ALL_ACCESS, &hChild), 0);
    if (hChild)
        RegCloseKey(hChild);
    sprintf(szLabel, "%s: RegDeleteKeyW of a subkey %%ld", pszWhose);
    SayNum(szLabel, RegDeleteKeyW(hKey, L"Child"), 0);
    sprintf(szLabel, "%s: RegFlushKey %%ld", pszWhose);
    SayNum(szLabel, RegFlushKey(hKey), 0);
}

static void CheckDeletedKey()
{
    HKEY hProbe = Create(HKEY_CURRENT_USER, c_szProbe, NULL);
    DWORD dwDisposition = 0;
    // Both handles below refer to this one key: hGone from the create, and hOther from a separate
    // open.
    HKEY hGone = Create(HKEY_CURRENT_USER, c_szGone, &dwDisposition);
    SayNum("created the key %ld disposition %ld", (long)(hGone != NULL), (long)dwDisposition);
    SetDword(hGone, L"Kept", 1);
    HKEY hOther = NULL;
    SayNum("a second handle %ld", RegOpenKeyExW(HKEY_CURRENT_USER, c_szGone, 0, KEY_ALL_ACCESS, &hOther), 0);
    // The key is deleted while hGone and hOther are still open, through the parent's handle.
    SayNum("RegDeleteKeyW of the open key %ld", RegDeleteKeyW(hProbe, L"Gone"), 0);

    CheckDeletedHandle("deleted", hGone);
    CheckDeletedHandle("second handle", hOther);
    HKEY hCheck = NULL;
    // Opening by the full path shows whether a call through an old handle brought the key back.
    SayNum("the deleted key is not made again: RegOpenKeyExW %ld",
           RegOpenKeyExW(HKEY_CURRENT_USER, c_szGone, 0, KEY_ALL_ACCESS, &hCheck), 0);
    if (hCheck)
        RegCloseKey(hCheck);

    /* the same name again: a new key, which the old handles do not reach */
    HKEY hNew = Create(HKEY_CURRENT_USER, c_szGone, &dwDisposition);
    SayNum("the name created again %ld disposition %ld", (long)(hNew != NULL), (long)dwDisposition);
    DWORD dw = 0, cb = sizeof(dw);
    // The old handle is used after a new key has taken the name. Kept belonged only to the deleted
    // key.
    SayNum("old handle on the new key: RegQueryValueExW %ld",
           RegQueryValueExW(hGone, L"Kept", NULL, NULL, (BYTE *)&dw, &cb), 0);
    SayNum("old handle on the new key: RegSetValueExW %ld", SetDword(hOther, L"Lost", 9), 0);
    cb = sizeof(dw);
    // Neither Kept, from the deleted key, nor Lost, written through the old handle, should be
    // found in the new key.
    SayNum("new handle: the old value %ld, the old handle's write %ld",
           RegQueryValueExW(hNew, L"Kept", NULL, NULL, (BYTE *)&dw, &cb),
           RegQueryValueExW(hNew, L"Lost", NULL, NULL, (BYTE *)&dw, &cb));
    SayNum("new handle: RegSetValueExW %ld", SetDword(hNew, L"Fresh", 3), 0);
    DWORD cValues = 99;
    LONG lResult = RegQueryInfoKeyW(hNew, NULL, NULL, NULL, NULL, NULL, NULL, &cValues, NULL, NULL, NULL, NULL);
    // The new key should hold just the one value, Fresh.
    SayNum("new handle: RegQueryInfoKeyW %ld values %ld", lResult, (long)cValues);

    // Closing a handle whose key is gone still releases the handle; the results show how each
    // target answers that.
    SayNum("RegCloseKey of the deleted key's handles %ld %ld", RegCloseKey(hGone), RegCloseKey(hOther));
    RegCloseKey(hNew);
    RegCloseKey(hProbe);
}

/* A parent stays usable when a child of it is deleted. */
static void CheckParentOfDeleted()
{
    HKEY hProbe = Create(HKEY_CURRENT_USER, c_szProbe, NULL);
    HKEY hChild = Create(hProbe, L"Child", NULL);
    SetDword(hProbe, L"Parent", 5);
    LONG lFirst = RegDeleteKeyW(hProbe, L"Child");
    // The second delete of a name that is already gone should fail.
    SayNum("parent: RegDeleteKeyW of the child %ld, again %ld", lFirst, RegDeleteKeyW(hProbe, L"Child"));
    DWORD dw = 0, cb = sizeof(dw);
    LONG lResult = RegQueryValueExW(hProbe, L"Parent", NULL, NULL, (BYTE *)&dw, &cb);
    SayNum("parent: RegQueryValueExW %ld value %ld", lResult, (long)dw);
    WCHAR szName[32];
    DWORD cch = 32;
    // With its only child deleted, the parent's enumeration at index 0 should report that there
    // are no more items.
    SayNum("parent: RegEnumKeyExW %ld", RegEnumKeyExW(hProbe, 0, szName, &cch, NULL, NULL, NULL, NULL), 0);
    HKEY hOpen = NULL;
    SayNum("parent: RegOpenKeyExW of the child %ld", RegOpenKeyExW(hProbe, L"Child", 0, KEY_ALL_ACCESS, &hOpen), 0);
    if (hOpen)
        RegCloseKey(hOpen);
    SayNum("child's handle: RegSetValueExW %ld", SetDword(hChild, L"X", 1), 0);
    RegCloseKey(hChild);
    RegCloseKey(hProbe);
}

static void CheckBadHandles()
{
    HKEY hKey = Create(HKEY_CURRENT_USER, c_szProbe, NULL);
    // The handle is closed twice. The closed handle is then used against the value Parent, which
    // CheckParentOfDeleted left in the same key, so any failure comes from the handle alone.
    LONG lFirst = RegCloseKey(hKey);
    SayNum("RegCloseKey %ld, again %ld", lFirst, RegCloseKey(hKey));
    DWORD dw = 0, cb = sizeof(dw);
    SayNum("closed handle: RegQueryValueExW %ld", RegQueryValueExW(hKey, L"Parent", NULL, NULL, (BYTE *)&dw, &cb), 0);
    SayNum("closed handle: RegSetValueExW %ld", SetDword(hKey, L"Parent", 1), 0);
    cb = sizeof(dw);
    // NULL is not a key handle, so each call here shows how each target rejects it.
    SayNum("NULL handle: RegQueryValueExW %ld", RegQueryValueExW(NULL, L"Parent", NULL, NULL, (BYTE *)&dw, &cb), 0);
    HKEY hOpen = NULL;
    SayNum("NULL handle: RegOpenKeyExW %ld", RegOpenKeyExW(NULL, L"Software", 0, KEY_ALL_ACCESS, &hOpen), 0);
    SayNum("NULL handle: RegFlushKey %ld", RegFlushKey(NULL), 0);
}

/* The answers' sizes: what a buffer too small is told, and the end of a listing. */
static void CheckSizes()
{
    HKEY hKey = Create(HKEY_CURRENT_USER, c_szProbe, NULL);
    static const WCHAR c_szText[] = L"0x0010,0x0020";
    // sizeof includes the terminator: 13 characters plus one, times two bytes, gives 28.
    RegSetValueExW(hKey, L"Calib", 0, REG_SZ, (const BYTE *)c_szText, sizeof(c_szText));
    // A subkey name of 8 characters makes the buffer checks below fall on both sides of its
    // length.
    HKEY hSub = Create(hKey, L"Subkey12", NULL);
    RegCloseKey(hSub);

    DWORD dwType = 0, cb = 0;
    SayNum("missing value: RegQueryValueExW %ld", RegQueryValueExW(hKey, L"Nothing", NULL, &dwType, NULL, &cb), 0);
    SayNum("missing value: RegDeleteValueW %ld", RegDeleteValueW(hKey, L"Nothing"), 0);
    HKEY hOpen = NULL;
    // An access mask of 0 is passed. Both calls name a key that does not exist.
    SayNum("missing key: RegOpenKeyExW %ld, RegDeleteKeyW %ld", RegOpenKeyExW(hKey, L"Nothing", 0, 0, &hOpen),
           RegDeleteKeyW(hKey, L"Nothing"));

    DWORD cSubKeys = 0, cchMaxSubKey = 0, cValues = 0, cchMaxValueName = 0, cbMaxValue = 0;
    // With one subkey of 8 characters and one value, Calib, of 28 bytes, the lengths here can be
    // checked against known figures.
    LONG lResult = RegQueryInfoKeyW(hKey, NULL, NULL, NULL, &cSubKeys, &cchMaxSubKey, NULL, &cValues, &cchMaxValueName,
                                    &cbMaxValue, NULL, NULL);
    SayNum("RegQueryInfoKeyW %ld subkeys %ld", lResult, (long)cSubKeys);
    SayNum("RegQueryInfoKeyW longest subkey %ld values %ld", (long)cchMaxSubKey, (long)cValues);
    SayNum("RegQueryInfoKeyW longest value name %ld largest value %ld", (long)cchMaxValueName, (long)cbMaxValue);

    WCHAR szName[32];
    DWORD cch = 32;
    lResult = RegEnumKeyExW(hKey, 0, szName, &cch, NULL, NULL, NULL, NULL);
    SayName("RegEnumKeyExW 0", lResult, szName, cch);
    cch = 4;
    // Four characters hold less than the 8-character name. The result and the length written back
    // are what is compared.
    lResult = RegEnumKeyExW(hKey, 0, szName, &cch, NULL, NULL, NULL, NULL);
    SayNum("RegEnumKeyExW into 4 characters %ld length %ld", lResult, (long)cch);
    cch = 8;
    // The buffer holds exactly the name's 8 characters but not its terminator.
    lResult = RegEnumKeyExW(hKey, 0, szName, &cch, NULL, NULL, NULL, NULL);
    SayNum("RegEnumKeyExW into exactly its length %ld length %ld", lResult, (long)cch);
    cch = 32;
    // The key has a single subkey, so index 1 lies past the end of the listing.
    SayNum("RegEnumKeyExW past the end %ld", RegEnumKeyExW(hKey, 1, szName, &cch, NULL, NULL, NULL, NULL), 0);

    BYTE abData[64];
    cch = 32;
    cb = sizeof(abData);
    lResult = RegEnumValueW(hKey, 0, szName, &cch, NULL, &dwType, abData, &cb);
    SayName("RegEnumValueW 0", lResult, szName, cch);
    SayNum("RegEnumValueW 0 type %ld size %ld", (long)dwType, (long)cb);
    cch = 32;
    // Four bytes are fewer than Calib's 28; the call should report the size it needs.
    cb = 4;
    lResult = RegEnumValueW(hKey, 0, szName, &cch, NULL, &dwType, abData, &cb);
    SayNum("RegEnumValueW data into 4 bytes %ld needs %ld", lResult, (long)cb);
    cch = 32;
    cb = 0;
    // NULL data with cb 0 asks for the value's size only.
    lResult = RegEnumValueW(hKey, 0, szName, &cch, NULL, NULL, NULL, &cb);
    SayNum("RegEnumValueW size only %ld size %ld", lResult, (long)cb);
    cch = 32;
    cb = sizeof(abData);
    SayNum("RegEnumValueW past the end %ld", RegEnumValueW(hKey, 1, szName, &cch, NULL, NULL, abData, &cb), 0);

    // Six bytes cut the string in the middle; the printed size is the one needed.
    cb = 6;
    lResult = RegQueryValueExW(hKey, L"Calib", NULL, &dwType, abData, &cb);
    SayNum("RegQueryValueExW into 6 bytes %ld needs %ld", lResult, (long)cb);
    cb = 0;
    lResult = RegQueryValueExW(hKey, L"Calib", NULL, NULL, NULL, &cb);
    SayNum("RegQueryValueExW size only %ld size %ld", lResult, (long)cb);
    SayNum("RegFlushKey %ld", RegFlushKey(hKey), 0);
    RegCloseKey(hKey);
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    // The probe's key is removed before each check, so each starts from an empty key and every run
    // prints the same. CheckBadHandles runs without a removal in between so that it finds the
    // Parent value.
    RemoveTree(HKEY_CURRENT_USER, c_szProbe);
    CheckDeletedKey();
    RemoveTree(HKEY_CURRENT_USER, c_szProbe);
    CheckParentOfDeleted();
    CheckBadHandles();
    RemoveTree(HKEY_CURRENT_USER, c_szProbe);
    CheckSizes();
    RemoveTree(HKEY_CURRENT_USER, c_szProbe);
    HKEY hCheck = NULL;
    // The access mask of 0 suffices to ask whether the key still exists after the last removal.
    SayNum("the probe's key removed: RegOpenKeyExW %ld", RegOpenKeyExW(HKEY_CURRENT_USER, c_szProbe, 0, 0, &hCheck), 0);
    return 0;
}
