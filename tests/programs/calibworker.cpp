/* Runs the calibration worker under a plain full-screen window, set up as the calibration program's
   start-up does, and prints one line per event:
     ready              NRV1:, the window, the event and the worker are in place
     target N           WM_CALIB_TARGET with position code N
     done               WM_CALIB_DONE
     worker ended       the worker's thread has returned
   Keys drive it: S posts WM_CALIB_START, whose handling signals the event, as after the window's
   start or a declined confirmation; C sets the cancel flag and signals; Q ends the program.
   Exit code 2: NRV1: could not be opened; 3: the window, event or thread could not be made. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "calibmsg.h"
#include "calibworker.h"

static void Say(const char *pszFormat, long lValue)
{
    printf(pszFormat, lValue);
    printf("\n");
    fflush(stdout);
}

static void OnKey(WPARAM wKey)
{
    switch (wKey) {
    case 'S':
        PostMessageW(g_hWnd, WM_CALIB_START, 0, 0);
        break;
    case 'C':
        InterlockedExchange(&g_bCancel, 1);
        SetEvent(g_hEvent);
        break;
    case 'Q':
        PostQuitMessage(0);
        break;
    }
}

static LRESULT CALLBACK WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_CALIB_START:
        SetEvent(g_hEvent);
        return 0;
    case WM_CALIB_TARGET:
        Say("target %ld", (long)lParam);
        return 0;
    case WM_CALIB_DONE:
        Say("done", 0);
        return 0;
    case WM_KEYDOWN:
        OnKey(wParam);
        return 0;
    }
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

static DWORD WINAPI WatchWorker(LPVOID pvThread)
{
    WaitForSingleObject((HANDLE)pvThread, INFINITE);
    Say("worker ended", 0);
    return 0;
}

static BOOL CreateCalibWindow(HINSTANCE hInstance)
{
    WNDCLASSW wc;
    memset(&wc, 0, sizeof(wc));
    wc.lpfnWndProc = WndProc;
    wc.hInstance = hInstance;
    wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    wc.lpszClassName = L"CALIBWORKER";
    RegisterClassW(&wc);
    g_hWnd = CreateWindowExW(WS_EX_TOPMOST, L"CALIBWORKER", L"Calib Worker", WS_POPUP | WS_VISIBLE, 0, 0,
                             GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), NULL, NULL, hInstance,
                             NULL);
    return g_hWnd != NULL;
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int)
{
    HANDLE hThread;
    MSG msg;

    g_hDevice = CreateFileW(NRV_DEVICE_NAME, NRV_DEVICE_ACCESS, NRV_DEVICE_SHARE, NULL, NRV_DEVICE_CREATION,
                            NRV_DEVICE_FLAGS, NULL);
    if (g_hDevice == INVALID_HANDLE_VALUE)
        return 2;
    if (!CreateCalibWindow(hInstance))
        return 3;
    g_hEvent = CreateEventW(NULL, FALSE, FALSE, NULL);
    if (!g_hEvent)
        return 3;
    InterlockedExchange(&g_bCancel, 0);
    hThread = CreateThread(NULL, 0, CalibThread, NULL, 0, NULL);
    if (!hThread || !CreateThread(NULL, 0, WatchWorker, hThread, 0, NULL))
        return 3;
    UpdateWindow(g_hWnd);
    Say("ready", 0);

    while (GetMessageW(&msg, NULL, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return (int)msg.wParam;
}
