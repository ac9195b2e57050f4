/* Ends with the exit code given on its command line, in decimal or 0x hex. With "busy" after the
   code, a second thread sleeps for good meanwhile: the process must end all the same. */
#include <windows.h>

static DWORD WINAPI SleepForever(LPVOID)
{
    Sleep(INFINITE);
    return 0;
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPWSTR lpCmdLine, int)
{
    unsigned int nCode = 0;
    WCHAR szMode[16] = L"";
    if (swscanf(lpCmdLine, L"0x%x %15s", &nCode, szMode) < 1 && swscanf(lpCmdLine, L"%u %15s", &nCode, szMode) < 1)
        return 255;
    if (wcscmp(szMode, L"busy") == 0) {
        HANDLE hThread = CreateThread(NULL, 0, SleepForever, NULL, 0, NULL);
        if (!hThread)
            return 254;
        CloseHandle(hThread);
    }
    return (int)nCode;
}
