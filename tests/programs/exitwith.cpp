/* Ends with the exit code given on its command line, in decimal or 0x hex. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPWSTR lpCmdLine, int)
{
    unsigned int nCode = 0;
    if (swscanf(lpCmdLine, L"0x%x", &nCode) != 1 && swscanf(lpCmdLine, L"%u", &nCode) != 1)
        return 255;
    return (int)nCode;
}
