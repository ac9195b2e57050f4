/* NrvusbCalib start-up: one instance, the driver, the full-screen window, the worker, the loop. */
#include "calib.h"
#include "resource.h"

// FindWindowW matches on both this class name and the title, so a running copy is found only while
// both still equal what CreateWindowExW is given.
static const WCHAR c_szClass[] = L"NRVCALIBA";
static const WCHAR c_szTitle[] = L"NORVO TOUCH CALIBRAY";

HINSTANCE g_hInst;
RECT g_rcScreen;
// The four target points are the corners of this rectangle, and TargetPoint and OnPaint read them
// from here.
RECT g_rcTargets;
HANDLE g_hThread;
// Set to 1 just before the window is shown, so the first WM_PAINT also draws the top-left target;
// OnPaint clears it.
LONG g_bFirstPaint;

// Returns 0 on failure, and WinMain then ends with 0.
static ATOM RegisterCalibClass(HINSTANCE hInstance)
{
    WNDCLASSW wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = WndProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = hInstance;
    wc.hIcon = LoadIconW(hInstance, MAKEINTRESOURCEW(IDI_CALIB));
    wc.hCursor = LoadCursorW(NULL, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.lpszMenuName = NULL;
    wc.lpszClassName = c_szClass;
    return RegisterClassW(&wc);
}

// Uses the primary screen only. For 1920x1080 the targets become (480, 270) to (1440, 810), so
// each target lies a quarter of the width and height inside its corner. This must run before
// CreateWindowExW and InitScreen, which both size themselves from g_rcScreen.
static void SetTargetGeometry()
{
    SetRect(&g_rcScreen, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    int nWidth = g_rcScreen.right - g_rcScreen.left;
    int nHeight = g_rcScreen.bottom - g_rcScreen.top;
    SetRect(&g_rcTargets, nWidth / 4, nHeight / 4, (nWidth * 3) / 4, (nHeight * 3) / 4);
}

BOOL InitInstance(HINSTANCE hInstance, int nCmdShow)
{
    // The check comes before the device is opened, so a second copy only raises the first and
    // quits.
    HWND hWndOther = FindWindowW(c_szClass, c_szTitle);
    if (hWndOther) {
        SetForegroundWindow(hWndOther);
        return FALSE;
    }

    g_hInst = hInstance;
    // The handle stays in g_hDevice for the worker's requests.
    g_hDevice = CreateFileW(NRV_DEVICE_NAME, NRV_DEVICE_ACCESS, NRV_DEVICE_SHARE, NULL, NRV_DEVICE_CREATION,
                            NRV_DEVICE_FLAGS, NULL);
    if (g_hDevice == INVALID_HANDLE_VALUE) {
        MyMsgBox(L"No detected the driver,\ninstall the driver firt.", L"Error");
        return FALSE;
    }

    SetTargetGeometry();
    g_hWnd = CreateWindowExW(WS_EX_TOPMOST, c_szClass, c_szTitle, WS_POPUP | WS_VISIBLE, g_rcScreen.left,
                             g_rcScreen.top, g_rcScreen.right - g_rcScreen.left, g_rcScreen.bottom - g_rcScreen.top,
                             NULL, NULL, hInstance, NULL);
    if (!g_hWnd)
        return FALSE;

    /* A screen that cannot be composed, or a worker that cannot run, ends start-up like the
       other failures: a half-built calibration would show nothing or never capture. */
    if (!InitScreen(g_hWnd))
        return FALSE;

    // Auto-reset and unsignalled: each SetEvent releases exactly one WaitForSingleObject in
    // CalibThread. It must exist before the thread starts, because the thread waits on it at once.
    g_hEvent = CreateEventW(NULL, FALSE, FALSE, NULL);
    if (!g_hEvent)
        return FALSE;

    // Cleared before the thread exists, so its first loop test cannot see a stale cancel.
    InterlockedExchange(&g_bCancel, 0);
    g_hThread = CreateThread(NULL, 0, CalibThread, NULL, 0, NULL);
    if (!g_hThread)
        return FALSE;

    // Set before UpdateWindow, which sends the first WM_PAINT directly to WndProc.
    g_bFirstPaint = 1;
    ShowWindow(g_hWnd, nCmdShow);
    UpdateWindow(g_hWnd);
    return TRUE;
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int nCmdShow)
{
    if (!RegisterCalibClass(hInstance))
        return 0;
    if (!InitInstance(hInstance, nCmdShow))
        return 0;

    // The cursor stays hidden while targets are touched; OnCalibDone shows it only for the
    // question.
    ShowCursor(FALSE);
    // Queued, so the first pass starts only once the loop below runs.
    PostMessageW(g_hWnd, WM_CALIB_START, 0, 0);

    MSG msg;
    // GetMessageW returns 0 on the WM_QUIT that EndCalibration posts, and its wParam of 0 becomes
    // the exit code.
    while (GetMessageW(&msg, NULL, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return (int)msg.wParam;
}
