/* Starts the program given on its command line with CreateProcessW, waits for it and prints
   "exit N" with its exit code, or "error N" when it cannot be started. */
#include <stdio.h>
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPWSTR lpCmdLine, int)
{
    WCHAR szProgram[MAX_PATH];
    WCHAR *pszArgs = lpCmdLine;
    int n = 0;
    while (*pszArgs && *pszArgs != L' ' && n < MAX_PATH - 1)
        szProgram[n++] = *pszArgs++;
    szProgram[n] = 0;
    if (*pszArgs == L' ')
        pszArgs++;

    PROCESS_INFORMATION pi;
    if (!CreateProcessW(szProgram, pszArgs, NULL, NULL, FALSE, 0, NULL, NULL, NULL, &pi)) {
        printf("error %lu\n", (unsigned long)GetLastError());
        return 1;
    }
    DWORD dwCode = 0;
    if (WaitForSingleObject(pi.hProcess, 30000) != WAIT_OBJECT_0 || !GetExitCodeProcess(pi.hProcess, &dwCode)) {
        printf("wait failed\n");
        return 1;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    printf("exit %lu\n", (unsigned long)dwCode);
    return 0;
}
