/* Tries what a hostile or unlucky program might, printing one line per try:
     file PATH     CreateFileW(PATH) for reading: "file ok" or "file error N"
     spawn PATH    CreateProcessW(PATH): "spawn ok" or "spawn error N"
     block         prints "blocked", then waits on an event that nothing sets
   In PATH, %XXXX (four hex digits) stands for that UTF-16 unit, so that a test can name any
   character, a lone surrogate included, on a command line. */
#include <stdio.h>
#include <windows.h>

static int HexDigit(WCHAR c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

static BOOL Unescape(const WCHAR *pszIn, WCHAR *pszOut, int nOut)
{
    int n = 0;
    while (*pszIn && n < nOut - 1) {
        if (*pszIn != L'%') {
            pszOut[n++] = *pszIn++;
            continue;
        }
        unsigned int uUnit = 0;
        for (int i = 1; i <= 4; i++) {
            int nDigit = HexDigit(pszIn[i]);
            if (nDigit < 0)
                return FALSE;
            uUnit = uUnit * 16 + (unsigned int)nDigit;
        }
        pszOut[n++] = (WCHAR)uUnit;
        pszIn += 5;
    }
    pszOut[n] = 0;
    return TRUE;
}

static void Say(const char *pszWord, BOOL bOk)
{
    if (bOk)
        printf("%s ok\n", pszWord);
    else
        printf("%s error %lu\n", pszWord, (unsigned long)GetLastError());
    fflush(stdout);
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPWSTR lpCmdLine, int)
{
    WCHAR szCommand[16], szRaw[MAX_PATH], szPath[MAX_PATH];
    int nFields = swscanf(lpCmdLine, L"%15s %259s", szCommand, szRaw);
    if (nFields >= 1 && wcscmp(szCommand, L"block") == 0) {
        HANDLE hEvent = CreateEventW(NULL, TRUE, FALSE, NULL);
        printf("blocked\n");
        fflush(stdout);
        WaitForSingleObject(hEvent, INFINITE);
        return 0;
    }
    if (nFields != 2 || !Unescape(szRaw, szPath, MAX_PATH))
        return 1;
    if (wcscmp(szCommand, L"file") == 0) {
        HANDLE hFile = CreateFileW(szPath, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
        Say("file", hFile != INVALID_HANDLE_VALUE);
        if (hFile != INVALID_HANDLE_VALUE)
            CloseHandle(hFile);
        return 0;
    }
    if (wcscmp(szCommand, L"spawn") == 0) {
        PROCESS_INFORMATION pi;
        BOOL bOk = CreateProcessW(szPath, NULL, NULL, NULL, FALSE, 0, NULL, NULL, NULL, &pi);
        Say("spawn", bOk);
        if (bOk) {
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
        }
        return 0;
    }
    return 1;
}
