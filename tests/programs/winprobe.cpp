/* A window program for the window system's tests. It prints one line per event it sees.
     winprobe main            a full-screen topmost window "Probe Main" (class PROBE) drawn from a back
                              buffer: an orange cross, a green rectangle, blue centred text at y 180;
                              a yellow child window (id 7) at (600,400)-(700,450); the key H hides the
                              pointer; Escape released ends it
     winprobe cover L T R B   a topmost window over that rectangle; Escape released destroys it, then
                              it finds "Probe Main", brings it to the front and ends
     winprobe widen           a white window with a black one-pixel border at (100,100), 100 x 60; the
                              key W widens it to 150, Escape released ends it; it prints each paint */
#include <stdio.h>
#include <string.h>
#include <windows.h>

// Memory DC holding the main window's picture; it stays null until the first WM_PAINT builds it,
// and MainProc uses that null to know the picture is not drawn yet.
static HDC g_hdcBack;
// The screen's size in pixels, read at the start of WinMain before any window exists; it sizes the
// main window and the back buffer alike.
static int g_nWidth, g_nHeight;

// Prints one event line and flushes at once, so a program reading the pipe sees each event as it
// happens rather than when the buffer fills; callers pass zeros for the arguments their format
// does not use.
static void Say(const char *pszFormat, long a, long b, long c, long d)
{
    printf(pszFormat, a, b, c, d);
    printf("\n");
    fflush(stdout);
}

// Builds the back buffer compatible with the paint DC and draws the fixed picture into it once.
// The cross runs from (100,50) to (140,50) and from (120,30) to (120,70), so it is centred on
// (120,50).
static void DrawBackBuffer(HDC hdc)
{
    g_hdcBack = CreateCompatibleDC(hdc);
    SelectObject(g_hdcBack, CreateCompatibleBitmap(hdc, g_nWidth, g_nHeight));
    RECT rc = {0, 0, g_nWidth, g_nHeight};
    FillRect(g_hdcBack, &rc, (HBRUSH)GetStockObject(BLACK_BRUSH));

    // The cross uses a 3-pixel orange pen; the DC's previous pen is kept so it can be selected
    // back before the created pen is deleted.
    HPEN hpenCross = CreatePen(PS_SOLID, 3, RGB(255, 128, 0));
    HGDIOBJ hpenOld = SelectObject(g_hdcBack, hpenCross);
    MoveToEx(g_hdcBack, 100, 50, NULL);
    LineTo(g_hdcBack, 140, 50);
    MoveToEx(g_hdcBack, 120, 30, NULL);
    LineTo(g_hdcBack, 120, 70);
    // A white pen outlines the green rectangle at (200,30)-(260,70).
    SelectObject(g_hdcBack, GetStockObject(WHITE_PEN));
    HBRUSH hbrGreen = CreateSolidBrush(RGB(0, 200, 0));
    HGDIOBJ hbrOld = SelectObject(g_hdcBack, hbrGreen);
    Rectangle(g_hdcBack, 200, 30, 260, 70);
    // The original pen and brush go back into the DC before the created ones are deleted, since
    // GDI objects should not be deleted while they are selected.
    SelectObject(g_hdcBack, hbrOld);
    SelectObject(g_hdcBack, hpenOld);
    DeleteObject(hbrGreen);
    DeleteObject(hpenCross);

    // Transparent mode lets the black background show around the letters. Without DT_VCENTER the
    // text sits at the top of the band from y 180 to 240, centred only across the screen.
    SetTextColor(g_hdcBack, RGB(0, 0, 255));
    SetBkMode(g_hdcBack, TRANSPARENT);
    RECT rcText = {0, 180, g_nWidth, 240};
    DrawTextW(g_hdcBack, L"Touch the target", -1, &rcText, DT_CENTER | DT_SINGLELINE);
}

// Paints the child yellow and reports clicks in the child's own client coordinates; the casts to
// short keep negative coordinates negative.
static LRESULT CALLBACK ChildProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_LBUTTONDOWN) {
        Say("child click %ld %ld", (short)LOWORD(lParam), (short)HIWORD(lParam), 0, 0);
        return 0;
    }
    if (uMsg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hWnd, &ps);
        RECT rc;
        GetClientRect(hWnd, &rc);
        HBRUSH hbr = CreateSolidBrush(RGB(255, 255, 0));
        FillRect(hdc, &rc, hbr);
        DeleteObject(hbr);
        EndPaint(hWnd, &ps);
        return 0;
    }
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

// The main window's procedure: it reports paints, keys, characters and clicks, and quits when
// Escape is released.
static LRESULT CALLBACK MainProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hWnd, &ps);
        // Every paint copies the whole screen-sized buffer and lets the update region clip it; the
        // printed rcPaint shows tests which area was invalidated.
        if (!g_hdcBack)
            DrawBackBuffer(hdc);
        BitBlt(hdc, 0, 0, g_nWidth, g_nHeight, g_hdcBack, 0, 0, SRCCOPY);
        Say("paint %ld %ld %ld %ld", ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom);
        EndPaint(hWnd, &ps);
        return 0;
    }
    case WM_KEYDOWN:
        Say("keydown %lx", (long)wParam, 0, 0, 0);
        return 0;
    case WM_KEYUP:
        Say("keyup %lx", (long)wParam, 0, 0, 0);
        // The program quits on the release of Escape rather than on its press, so the key-up line
        // is printed before it ends.
        if (wParam == VK_ESCAPE)
            PostQuitMessage(0);
        return 0;
    case WM_CHAR:
        Say("char %lx", (long)wParam, 0, 0, 0);
        // The 'h' character only arrives because Run calls TranslateMessage on the H key-down.
        // ShowCursor returns the new display count, and a count below zero hides the pointer.
        if (wParam == 'h')
            Say("cursor %ld", ShowCursor(FALSE), 0, 0, 0);
        return 0;
    case WM_LBUTTONDOWN:
        Say("click %ld %ld", (short)LOWORD(lParam), (short)HIWORD(lParam), 0, 0);
        return 0;
    }
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

// Fills the cover window cyan and ends the message loop when Escape is released, so WinMain can
// then go on to the main window.
static LRESULT CALLBACK CoverProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_KEYUP && wParam == VK_ESCAPE) {
        DestroyWindow(hWnd);
        PostQuitMessage(0);
        return 0;
    }
    if (uMsg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hWnd, &ps);
        RECT rc;
        GetClientRect(hWnd, &rc);
        HBRUSH hbr = CreateSolidBrush(RGB(0, 255, 255));
        FillRect(hdc, &rc, hbr);
        DeleteObject(hbr);
        EndPaint(hWnd, &ps);
        // Printed after the fill, so a test knows the cover is on screen.
        Say("covering", 0, 0, 0, 0);
        return 0;
    }
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

// Paints nothing itself: BeginPaint's erase uses the class's white brush and WS_BORDER draws the
// border. Each printed rcPaint shows what a resize invalidated.
static LRESULT CALLBACK WidenProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hWnd, &ps);
        Say("paint %ld %ld %ld %ld", ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom);
        EndPaint(hWnd, &ps);
        return 0;
    }
    case WM_KEYDOWN:
        if (wParam == 'W')
            SetWindowPos(hWnd, NULL, 0, 0, 150, 60, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    case WM_KEYUP:
        if (wParam == VK_ESCAPE)
            PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

// Registers a class with only a procedure, an instance and a name. With no background brush the
// erase does nothing, so each procedure paints its whole client area itself. A failed registration
// shows up later as a failed CreateWindowExW.
static void Register(LPCWSTR pszClass, WNDPROC pfn)
{
    WNDCLASSW wc;
    memset(&wc, 0, sizeof(wc));
    wc.lpfnWndProc = pfn;
    wc.hInstance = GetModuleHandleW(NULL);
    wc.lpszClassName = pszClass;
    RegisterClassW(&wc);
}

// GetMessageW returns zero on WM_QUIT, and that message's wParam is the code passed to
// PostQuitMessage, which is 0 here. TranslateMessage is what produces the WM_CHAR messages
// MainProc reads.
static int Run()
{
    MSG msg;
    while (GetMessageW(&msg, NULL, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return (int)msg.wParam;
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR lpCmdLine, int)
{
    g_nWidth = GetSystemMetrics(SM_CXSCREEN);
    g_nHeight = GetSystemMetrics(SM_CYSCREEN);
    int l = 0, t = 0, r = 0, b = 0;
    // Cover mode needs all four numbers, otherwise the other modes are tried. Its size is taken
    // from the corners, so "cover 0 0 800 480" gives an 800 x 480 window at the origin.
    if (swscanf(lpCmdLine, L"cover %d %d %d %d", &l, &t, &r, &b) == 4) {
        Register(L"COVER", CoverProc);
        HWND hWnd = CreateWindowExW(WS_EX_TOPMOST, L"COVER", L"Cover", WS_POPUP | WS_VISIBLE, l, t, r - l, b - t, NULL,
                                    NULL, hInstance, NULL);
        if (!hWnd)
            return 2;
        Run();
        // Once the cover has ended, the program finds the main window by its class and title and
        // prints 1 or 0 for whether it was found, then the result of bringing it to the front.
        HWND hMain = FindWindowW(L"PROBE", L"Probe Main");
        Say("found %ld", hMain != NULL, 0, 0, 0);
        Say("foreground %ld", SetForegroundWindow(hMain), 0, 0, 0);
        return 0;
    }
    // Widen mode needs an exact match. It uses its own class, because it relies on a white
    // background brush.
    if (wcscmp(lpCmdLine, L"widen") == 0) {
        WNDCLASSW wc;
        memset(&wc, 0, sizeof(wc));
        wc.lpfnWndProc = WidenProc;
        wc.hInstance = hInstance;
        wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
        wc.lpszClassName = L"WIDEN";
        RegisterClassW(&wc);
        if (!CreateWindowExW(0, L"WIDEN", L"Widen", WS_POPUP | WS_BORDER | WS_VISIBLE, 100, 100, 100, 60, NULL, NULL,
                             hInstance, NULL))
            return 2;
        return Run();
    }
    // Any other command line, including "main" or an empty one, runs the main mode.
    Register(L"PROBE", MainProc);
    Register(L"PROBECHILD", ChildProc);
    HWND hWnd = CreateWindowExW(WS_EX_TOPMOST, L"PROBE", L"Probe Main", WS_POPUP | WS_VISIBLE, 0, 0, g_nWidth, g_nHeight,
                                NULL, NULL, hInstance, NULL);
    if (!hWnd)
        return 2;
    // Child id 7 sits at (600,400) in the main window's client area, 100 x 50 in size.
    CreateWindowExW(0, L"PROBECHILD", L"", WS_CHILD | WS_VISIBLE, 600, 400, 100, 50, hWnd, (HMENU)7, hInstance, NULL);
    // Sends the first WM_PAINT at once, so the back buffer exists before any input is read.
    UpdateWindow(hWnd);
    return Run();
}
