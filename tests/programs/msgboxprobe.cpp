/* The calibration program's message dialog given texts far longer than its buffers: it shows them
   cut to 99 characters. Links the program's own window code; the start-up globals live here. */
#include <stdio.h>
#include <windows.h>

#include "calib.h"

HINSTANCE g_hInst;
RECT g_rcScreen;
RECT g_rcTargets;
HANDLE g_hThread;
LONG g_bFirstPaint;

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int)
{
    static WCHAR szText[300], szCaption[300];
    for (int i = 0; i < 299; i++) {
        szText[i] = (WCHAR)(L'a' + i % 26);
        szCaption[i] = (WCHAR)(L'A' + i % 26);
    }
    g_hInst = hInstance;
    int nResult = MyMsgBox(szText, szCaption);
    printf("result %d\n", nResult);
    return 0;
}
