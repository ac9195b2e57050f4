/* Opens a file of the device with CreateFileW and says how it went, one line per open:
   "open|held <1 on success, else 0> <GetLastError()>". The command line is
     open PATH ACCESS SHARE [DISPOSITION]   open, print "open ...", exit
     hold PATH ACCESS SHARE                 open, print "held ...", then keep it open until killed
     reopen PATH ACCESS SHARE               open, open again while the first is held, close the
                                            first, open again: three "open ..." lines
   ACCESS is r, w, rw or 0 (GENERIC_READ, GENERIC_WRITE); SHARE likewise (FILE_SHARE_READ, _WRITE).
   DISPOSITION is the number CreateFileW takes, OPEN_EXISTING when left out. */
#include <stdio.h>
#include <windows.h>

static BOOL ParseMode(const WCHAR *pszMode, DWORD dwRead, DWORD dwWrite, DWORD *pdwMode)
{
    if (wcscmp(pszMode, L"r") == 0)
        *pdwMode = dwRead;
    else if (wcscmp(pszMode, L"w") == 0)
        *pdwMode = dwWrite;
    else if (wcscmp(pszMode, L"rw") == 0)
        *pdwMode = dwRead | dwWrite;
    else if (wcscmp(pszMode, L"0") == 0)
        *pdwMode = 0;
    else
        return FALSE;
    return TRUE;
}

static HANDLE OpenAndSay(const char *pszWord, LPCWSTR pszPath, DWORD dwAccess, DWORD dwShare, DWORD dwDisposition)
{
    HANDLE hFile = CreateFileW(pszPath, dwAccess, dwShare, NULL, dwDisposition, FILE_ATTRIBUTE_NORMAL, NULL);
    BOOL bOk = hFile != INVALID_HANDLE_VALUE;
    printf("%s %d %lu\n", pszWord, bOk ? 1 : 0, bOk ? 0UL : (unsigned long)GetLastError());
    fflush(stdout);
    return hFile;
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPWSTR lpCmdLine, int)
{
    WCHAR szCommand[16], szPath[MAX_PATH], szAccess[8], szShare[8];
    unsigned int nDisposition = OPEN_EXISTING;
    if (swscanf(lpCmdLine, L"%15s %259s %7s %7s %u", szCommand, szPath, szAccess, szShare, &nDisposition) < 4)
        return 1;
    DWORD dwAccess, dwShare;
    if (!ParseMode(szAccess, GENERIC_READ, GENERIC_WRITE, &dwAccess) ||
        !ParseMode(szShare, FILE_SHARE_READ, FILE_SHARE_WRITE, &dwShare))
        return 1;

    if (wcscmp(szCommand, L"open") == 0) {
        HANDLE hFile = OpenAndSay("open", szPath, dwAccess, dwShare, nDisposition);
        if (hFile != INVALID_HANDLE_VALUE)
            CloseHandle(hFile);
        return 0;
    }
    if (wcscmp(szCommand, L"hold") == 0) {
        OpenAndSay("held", szPath, dwAccess, dwShare, OPEN_EXISTING);
        for (;;)
            Sleep(1000);
    }
    if (wcscmp(szCommand, L"reopen") == 0) {
        HANDLE hFirst = OpenAndSay("open", szPath, dwAccess, dwShare, OPEN_EXISTING);
        HANDLE hSecond = OpenAndSay("open", szPath, dwAccess, dwShare, OPEN_EXISTING);
        if (hSecond != INVALID_HANDLE_VALUE)
            CloseHandle(hSecond);
        if (hFirst != INVALID_HANDLE_VALUE)
            CloseHandle(hFirst);
        HANDLE hThird = OpenAndSay("open", szPath, dwAccess, dwShare, OPEN_EXISTING);
        if (hThird != INVALID_HANDLE_VALUE)
            CloseHandle(hThird);
        return 0;
    }
    return 1;
}
