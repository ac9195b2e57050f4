/* The painting, placement and activation probe of the differential check (tools/wine-diff): one
   source built for the device and, with mingw-w64, for a desktop Windows run under Wine. It prints
   one line per check or per message a window sees; the two outputs are compared line by line.
   What it checks: the update region (InvalidateRect, ValidateRect, GetUpdateRect with and without
   erasing, hidden windows, a window's text, a widened window's new strip, a child hidden or shown),
   when WM_ERASEBKGND comes; the messages of SetWindowPos and MoveWindow with their WINDOWPOS, WM_MOVE
   and WM_SIZE; and which window is active, in the foreground and focused after the active window is
   hidden or destroyed. Valid C++03. */
#include <stdio.h>
#include <string.h>
#include <windows.h>
#if defined(_WIN32) && !defined(_WIN32_WCE)
/* a desktop's Unicode entry point */
#define WinMain wWinMain
#endif

// Each line is flushed at once, so lines printed before a hang or crash still reach the output.
static void Say(const char *pszLine)
{
    printf("%s\n", pszLine);
    fflush(stdout);
}

/* ---- windows by name ---- */

struct NamedWindow {
    HWND hwnd;
    const char *pszName;
};

// Holds at most 16 windows; Make records none past that, and those print as "other".
static NamedWindow g_aNamed[16];
static int g_nNamed = 0;

// Searches the table in order; a null handle prints "none" and any window Make did not record
// prints "other".
static const char *NameOf(HWND hwnd)
{
    if (!hwnd)
        return "none";
    for (int i = 0; i < g_nNamed; ++i)
        if (g_aNamed[i].hwnd == hwnd)
            return g_aNamed[i].pszName;
    return "other";
}

/* ---- the messages a window sees ---- */

static BOOL g_bTrace = FALSE;
static BOOL g_bDetail = FALSE; /* WINDOWPOS contents with the placement messages */

// Prints nothing unless tracing is on, and only for the messages listed here; any other message
// returns before Say.
static void Trace(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (!g_bTrace)
        return;
    char szLine[200];
    const char *pszName = NameOf(hwnd);
    switch (uMsg) {
    case WM_WINDOWPOSCHANGING:
    case WM_WINDOWPOSCHANGED: {
        const char *pszMsg = uMsg == WM_WINDOWPOSCHANGING ? "WM_WINDOWPOSCHANGING" : "WM_WINDOWPOSCHANGED";
        const WINDOWPOS *pPos = (const WINDOWPOS *)lParam;
        // The mask keeps the low eleven bits, so SWP_NOSIZE, SWP_NOZORDER and SWP_NOACTIVATE (1, 4
        // and 0x10) print as 0x015.
        if (g_bDetail)
            /* the documented flags only */
            sprintf(szLine, "msg %s %s %d %d %d %d flags 0x%03x", pszName, pszMsg, pPos->x, pPos->y, pPos->cx, pPos->cy,
                    pPos->flags & 0x7FF);
        else
            sprintf(szLine, "msg %s %s", pszName, pszMsg);
        break;
    }
    case WM_MOVE:
        // The coordinates are signed, so the cast to short makes a low word of 0xFFFB print as -5
        // and not as 65531.
        sprintf(szLine, "msg %s WM_MOVE %d %d", pszName, (short)LOWORD(lParam), (short)HIWORD(lParam));
        break;
    case WM_SIZE:
        sprintf(szLine, "msg %s WM_SIZE %d %d", pszName, (short)LOWORD(lParam), (short)HIWORD(lParam));
        break;
    case WM_ERASEBKGND:
        sprintf(szLine, "msg %s WM_ERASEBKGND", pszName);
        break;
    case WM_SHOWWINDOW:
        sprintf(szLine, "msg %s WM_SHOWWINDOW %d", pszName, wParam != 0);
        break;
    case WM_NCACTIVATE:
        sprintf(szLine, "msg %s WM_NCACTIVATE %d", pszName, wParam != 0);
        break;
    case WM_ACTIVATE:
        // LOWORD(wParam) is 0 for inactive, 1 for active and 2 for click-active; lParam is the
        // window on the other side of the change.
        sprintf(szLine, "msg %s WM_ACTIVATE %d %s", pszName, (int)LOWORD(wParam), NameOf((HWND)lParam));
        break;
    case WM_SETFOCUS:
        sprintf(szLine, "msg %s WM_SETFOCUS from %s", pszName, NameOf((HWND)wParam));
        break;
    case WM_KILLFOCUS:
        sprintf(szLine, "msg %s WM_KILLFOCUS to %s", pszName, NameOf((HWND)wParam));
        break;
    default:
        return;
    }
    Say(szLine);
}

// BeginPaint sends any erase still pending, so a traced WM_ERASEBKGND appears between the WM_PAINT
// line and the BeginPaint line.
static void Paint(HWND hwnd)
{
    char szLine[200];
    if (g_bTrace) {
        sprintf(szLine, "msg %s WM_PAINT", NameOf(hwnd));
        Say(szLine);
    }
    PAINTSTRUCT ps;
    // Called even when nothing is drawn, because BeginPaint validates the update region; without
    // it the same WM_PAINT would keep coming.
    BeginPaint(hwnd, &ps);
    if (g_bTrace) {
        sprintf(szLine, "  BeginPaint %d %d %d %d erase %d", (int)ps.rcPaint.left, (int)ps.rcPaint.top, (int)ps.rcPaint.right,
                (int)ps.rcPaint.bottom, ps.fErase != 0);
        Say(szLine);
    }
    EndPaint(hwnd, &ps);
}

// Everything except WM_PAINT goes to DefWindowProcW. It erases with the class's white brush and
// turns WM_WINDOWPOSCHANGED into WM_MOVE and WM_SIZE.
static LRESULT CALLBACK ProbeProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    Trace(hwnd, uMsg, wParam, lParam);
    if (uMsg == WM_PAINT) {
        Paint(hwnd);
        return 0;
    }
    return DefWindowProcW(hwnd, uMsg, wParam, lParam);
}

/* A procedure that handles WM_WINDOWPOSCHANGED itself. */
static LRESULT CALLBACK OwnPosProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // Returning without DefWindowProcW means the system sends this window no WM_MOVE or WM_SIZE
    // after a change of place.
    if (uMsg == WM_WINDOWPOSCHANGED) {
        Trace(hwnd, uMsg, wParam, lParam);
        return 0;
    }
    return ProbeProc(hwnd, uMsg, wParam, lParam);
}

static HWND Make(const char *pszName, LPCWSTR pszClass, DWORD dwStyle, int x, int y, int cx, int cy, HWND hwndParent)
{
    // For a WS_CHILD window hwndParent is its parent; for a popup it is the owner, as X is to O.
    HWND hwnd = CreateWindowExW(0, pszClass, L"", dwStyle, x, y, cx, cy, hwndParent, NULL, GetModuleHandleW(NULL), NULL);
    if (g_nNamed < 16) {
        g_aNamed[g_nNamed].hwnd = hwnd;
        g_aNamed[g_nNamed].pszName = pszName;
        ++g_nNamed;
    }
    return hwnd;
}

/* Runs what is waiting: sent and posted messages, then painting. */
static void Pump()
{
    MSG msg;
    // Stops after 200 messages, so a window that keeps posting cannot hold the probe forever.
    // PeekMessage also runs sent messages and makes WM_PAINT once the queue is empty.
    for (int i = 0; i < 200 && PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE); ++i)
        DispatchMessageW(&msg);
}

static void Quiet()
{
    // Saves the trace flag and puts it back, so the messages pumped here go unprinted.
    BOOL bTrace = g_bTrace;
    g_bTrace = FALSE;
    Pump();
    g_bTrace = bTrace;
}

static void Section(const char *pszTitle)
{
    char szLine[200];
    sprintf(szLine, "-- %s", pszTitle);
    Say(szLine);
}

/* The update rectangle, and whether a WM_PAINT is waiting for the window (a window filter of
   PeekMessage takes its children's too: bAskQueue FALSE for a parent). */
static void SayUpdate(const char *pszLabel, HWND hwnd, BOOL bAskQueue = TRUE)
{
    // Preset to -1, so a rectangle the call never writes shows in the line as such.
    RECT rc = { -1, -1, -1, -1 };
    BOOL bAny = GetUpdateRect(hwnd, &rc, FALSE);
    char szLine[200];
    int n = sprintf(szLine, "%s: update %d %d %d %d %d", pszLabel, bAny != 0, (int)rc.left, (int)rc.top, (int)rc.right,
                    (int)rc.bottom);
    MSG msg;
    if (bAskQueue)
        sprintf(szLine + n, ", WM_PAINT waiting %d", PeekMessageW(&msg, hwnd, WM_PAINT, WM_PAINT, PM_NOREMOVE) != 0);
    Say(szLine);
}

static void SayActivation(const char *pszLabel)
{
    char szLine[200];
    sprintf(szLine, "%s: active %s foreground %s focus %s", pszLabel, NameOf(GetActiveWindow()),
            NameOf(GetForegroundWindow()), NameOf(GetFocus()));
    Say(szLine);
}

/* ---- the update region and erasing ---- */

static void CheckPainting()
{
    /* 100 x 60 with a one-pixel border: a client area of 98 x 58 */
    HWND hwndA = Make("A", L"PaintProbe", WS_POPUP | WS_BORDER | WS_VISIBLE, 10, 10, 100, 60, NULL);
    // The traffic of creating and first painting A goes unprinted; tracing starts only after it.
    Quiet();
    g_bTrace = TRUE;
    SayUpdate("painted", hwndA);

    Section("GetUpdateRect erasing");
    InvalidateRect(hwndA, NULL, TRUE);
    RECT rc;
    // Asking with bErase TRUE makes any erase happen inside this call, so it is traced before this
    // line and not inside the later BeginPaint.
    BOOL bAny = GetUpdateRect(hwndA, &rc, TRUE);
    char szLine[200];
    sprintf(szLine, "GetUpdateRect TRUE: %d %d %d %d %d", bAny != 0, (int)rc.left, (int)rc.top, (int)rc.right, (int)rc.bottom);
    Say(szLine);
    Pump();

    Section("GetUpdateRect not erasing");
    InvalidateRect(hwndA, NULL, TRUE);
    // With FALSE the erase stays pending, so it comes from BeginPaint during the Pump below.
    bAny = GetUpdateRect(hwndA, &rc, FALSE);
    sprintf(szLine, "GetUpdateRect FALSE: %d %d %d %d %d", bAny != 0, (int)rc.left, (int)rc.top, (int)rc.right, (int)rc.bottom);
    Say(szLine);
    Pump();

    Section("InvalidateRect and ValidateRect");
    RECT rcPart = { 10, 10, 30, 20 };
    InvalidateRect(hwndA, &rcPart, FALSE);
    RECT rcLeft = { 0, 0, 20, 58 };
    // 10,10-30,20 less the strip left of x 20 leaves 20,10-30,20; the strip spans all 58 rows of
    // the client area.
    ValidateRect(hwndA, &rcLeft);
    SayUpdate("10,10-30,20 less the left 20", hwndA);
    RECT rcOutside = { 200, 200, 220, 220 };
    // Lies wholly past the 98 by 58 client area, so the line shows whether the update region
    // grows.
    InvalidateRect(hwndA, &rcOutside, FALSE);
    SayUpdate("and a rectangle outside the client area", hwndA);
    ValidateRect(hwndA, NULL);
    SayUpdate("validated", hwndA);
    // Made invalid again without erasing, so the Pump below traces a paint of that rectangle.
    InvalidateRect(hwndA, &rcPart, FALSE);
    Pump();

    Section("SetWindowText");
    // A has a border and no caption, so the line shows whether a change of text alone invalidates
    // the client area.
    SetWindowTextW(hwndA, L"Renamed");
    SayUpdate("text changed", hwndA);
    Pump();

    Section("hidden window");
    ShowWindow(hwndA, SW_HIDE);
    Quiet();
    sprintf(szLine, "InvalidateRect of a hidden window: %d", InvalidateRect(hwndA, NULL, TRUE) != 0);
    Say(szLine);
    SayUpdate("hidden", hwndA);
    // SW_SHOWNA shows A without activating it; the update is read before any paint can run.
    ShowWindow(hwndA, SW_SHOWNA);
    SayUpdate("shown again", hwndA);
    Pump();

    Section("widened");
    // The client width goes from 98 to 148. The class has no CS_HREDRAW, so the line shows whether
    // only the new strip, 98 to 148, is invalid.
    SetWindowPos(hwndA, NULL, 0, 0, 150, 60, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SayUpdate("100 to 150 wide", hwndA);
    Pump();

    Section("child hidden and shown");
    HWND hwndC = Make("C", L"PaintProbe", WS_CHILD | WS_VISIBLE, 20, 10, 30, 20, hwndA);
    // Creating C and its first paint are pumped untraced, the same as Quiet.
    g_bTrace = FALSE;
    Pump();
    g_bTrace = TRUE;
    // C covered 20,10-50,30 of A's client area, the part hiding it exposes.
    ShowWindow(hwndC, SW_HIDE);
    SayUpdate("parent after its child was hidden", hwndA);
    Pump();
    ShowWindow(hwndC, SW_SHOW);
    SayUpdate("child shown", hwndC);
    // FALSE because a queue check filtered on A would also count C's waiting paint.
    SayUpdate("its parent", hwndA, FALSE);
    Pump();
    DestroyWindow(hwndC);
    SayUpdate("parent after its child was destroyed", hwndA);
    Pump();

    g_bTrace = FALSE;
    DestroyWindow(hwndA);
    Pump();
}

/* ---- SetWindowPos and MoveWindow ---- */

static void CheckPlacement()
{
    HWND hwndP = Make("P", L"PaintProbe", WS_POPUP | WS_BORDER | WS_VISIBLE, 200, 10, 80, 40, NULL);
    HWND hwndK = Make("K", L"PaintProbe", WS_CHILD | WS_BORDER | WS_VISIBLE, 5, 5, 20, 10, hwndP);
    HWND hwndQ = Make("Q", L"OwnPosProbe", WS_POPUP | WS_BORDER | WS_VISIBLE, 300, 10, 40, 40, NULL);
    Quiet();
    g_bTrace = TRUE;
    g_bDetail = TRUE;

    Section("move");
    // SetWindowPos sends its messages before it returns, so they are traced here; each Quiet only
    // drains the repaints that follow.
    SetWindowPos(hwndP, NULL, 210, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Quiet();
    Section("size");
    SetWindowPos(hwndP, NULL, 0, 0, 90, 50, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Quiet();
    Section("move and size");
    // Moves and sizes P back to its first place in one call, with a repaint asked for.
    MoveWindow(hwndP, 200, 10, 80, 40, TRUE);
    Quiet();
    Section("the same place");
    // Nothing changes, so the trace shows which placement messages still come.
    SetWindowPos(hwndP, NULL, 200, 10, 80, 40, SWP_NOZORDER | SWP_NOACTIVATE);
    Quiet();
    Section("child moved");
    // WM_MOVE gives the corner of the client area in the parent's coordinates; K's one-pixel
    // border makes that 7 8 for a window at 6 7.
    MoveWindow(hwndK, 6, 7, 20, 10, TRUE);
    Quiet();
    Section("a procedure that handles WM_WINDOWPOSCHANGED");
    SetWindowPos(hwndQ, NULL, 310, 20, 50, 50, SWP_NOZORDER | SWP_NOACTIVATE);
    Quiet();

    g_bTrace = FALSE;
    g_bDetail = FALSE;
    DestroyWindow(hwndQ);
    DestroyWindow(hwndP);
    Pump();
}

/* ---- activation and focus ---- */

static void CheckActivation()
{
    // Y is created after X, so Y is the window shown last.
    HWND hwndX = Make("X", L"PaintProbe", WS_POPUP | WS_VISIBLE, 0, 100, 50, 50, NULL);
    HWND hwndY = Make("Y", L"PaintProbe", WS_POPUP | WS_VISIBLE, 60, 100, 50, 50, NULL);
    Quiet();
    Section("two windows shown");
    SayActivation("X then Y shown");

    Section("the active window hidden");
    g_bTrace = TRUE;
    ShowWindow(hwndY, SW_HIDE);
    Quiet();
    g_bTrace = FALSE;
    SayActivation("Y hidden");
    ShowWindow(hwndY, SW_SHOW);
    Quiet();
    SayActivation("Y shown again");

    Section("the active window destroyed");
    g_bTrace = TRUE;
    DestroyWindow(hwndY);
    Quiet();
    g_bTrace = FALSE;
    SayActivation("Y destroyed");

    Section("an owned window destroyed");
    HWND hwndZ = Make("Z", L"PaintProbe", WS_POPUP | WS_VISIBLE, 120, 100, 50, 50, NULL);
    // Passing X makes X the owner of the popup O, not its parent.
    HWND hwndO = Make("O", L"PaintProbe", WS_POPUP | WS_VISIBLE, 10, 110, 30, 30, hwndX);
    Quiet();
    SayActivation("Z, then O owned by X, shown");
    g_bTrace = TRUE;
    DestroyWindow(hwndO);
    Quiet();
    g_bTrace = FALSE;
    SayActivation("O destroyed");

    Section("the focus in a child of the hidden window");
    HWND hwndF = Make("F", L"PaintProbe", WS_CHILD | WS_VISIBLE, 5, 5, 20, 20, hwndZ);
    SetForegroundWindow(hwndZ);
    // The focus goes to the child F, so hiding Z shows where a focus inside the hidden window
    // goes.
    SetFocus(hwndF);
    Quiet();
    SayActivation("the child F of Z focused");
    ShowWindow(hwndZ, SW_HIDE);
    Quiet();
    SayActivation("Z hidden");

    DestroyWindow(hwndZ);
    DestroyWindow(hwndX);
    Pump();
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int)
{
    WNDCLASSW wc;
    // Zeroing leaves the class styles at 0, with no CS_HREDRAW or CS_VREDRAW, and no cursor or
    // icon.
    memset(&wc, 0, sizeof(wc));
    wc.lpfnWndProc = ProbeProc;
    wc.hInstance = hInstance;
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = L"PaintProbe";
    RegisterClassW(&wc);
    // The same structure registers a second class that differs only in its procedure and name;
    // Make needs both classes before any check runs.
    wc.lpfnWndProc = OwnPosProc;
    wc.lpszClassName = L"OwnPosProbe";
    RegisterClassW(&wc);

    // Each check destroys the windows it made, but their names stay in g_aNamed; the three checks
    // add ten windows in all.
    CheckPainting();
    CheckPlacement();
    CheckActivation();
    return 0;
}
