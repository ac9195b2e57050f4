/* The system's controls in a window of their own, for the controls' tests. It prints one line for
   each notification its window receives:
       command ID CODE        WM_COMMAND (CODE in hex)
       deltapos ID POS DELTA  WM_NOTIFY with UDN_DELTAPOS
       vscroll CODE POS       WM_VSCROLL
   ctlprobe        a full-screen window "Control Probe" holding, placed by hand:
                     buttons 101 "&OK" (default), 102 "Cancel", 103 "Off" (disabled) in a row at y 20;
                     statics 201 "右键延时(秒):", 202 "one\ntwo" (centred, SS_CENTERIMAGE), 203 bitmap 131;
                     edit 301 "98" (ES_NUMBER, ES_RIGHT) with its up-down 302 (0 to 100, buddy number,
                     aligned right, arrow keys), and edit 303, empty;
                   "idle N" each time its queue runs dry; Escape released ends it.
   ctlprobe api    the same window; it drives the controls with their messages itself, prints
                   "check NAME VALUE" for each thing it looks at, and ends. */
#include <stdio.h>
#include <string.h>
#include <windows.h>
#include <commctrl.h>

// Parent of every control; Control() reads it, so CreateProbe sets it before making any child.
static HWND g_hWnd;
// Returned for UDN_DELTAPOS; CheckUpDown sets it to TRUE around one key press to refuse that
// change.
static BOOL g_bRefuseDelta;
// Counts every WM_COMMAND; checks print the difference around one action, so earlier notifications
// do not matter.
static int g_nCommands;
// Control ID and notification code of the latest WM_COMMAND.
static int g_nLastId, g_nLastCode;
// Counts UDN_DELTAPOS notifications, showing whether the up-down asked before moving.
static int g_nDeltas;
// Counts only EN_MAXTEXT notifications.
static int g_nMaxText;

// Flushes after each line so that a reader of the pipe sees each event at once; formats that need
// fewer values ignore the extra arguments.
static void Say(const char *pszFormat, long a, long b, long c)
{
    printf(pszFormat, a, b, c);
    printf("\n");
    fflush(stdout);
}

static LRESULT CALLBACK MainProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hWnd, &ps);
        RECT rc;
        GetClientRect(hWnd, &rc);
        // Only the background is painted; the child controls paint themselves.
        FillRect(hdc, &rc, GetSysColorBrush(COLOR_BTNFACE));
        EndPaint(hWnd, &ps);
        return 0;
    }
    case WM_COMMAND:
        ++g_nCommands;
        g_nLastId = LOWORD(wParam);
        g_nLastCode = HIWORD(wParam);
        if (HIWORD(wParam) == EN_MAXTEXT)
            ++g_nMaxText;
        // The code is printed in hex, so EN_CHANGE appears as 300.
        Say("command %ld %lx", LOWORD(wParam), HIWORD(wParam), 0);
        return 0;
    case WM_NOTIFY: {
        NMUPDOWN *pnm = (NMUPDOWN *)lParam;
        // Only the NMHDR part is read until the code shows UDN_DELTAPOS, which carries the full
        // NMUPDOWN.
        if (pnm->hdr.code != UDN_DELTAPOS)
            return 0;
        ++g_nDeltas;
        Say("deltapos %ld %ld %ld", (long)pnm->hdr.idFrom, pnm->iPos, pnm->iDelta);
        // A non-zero return tells the up-down not to change its position.
        return g_bRefuseDelta;
    }
    case WM_VSCROLL:
        // The position is the signed high word, so a negative position prints as negative.
        Say("vscroll %ld %ld", LOWORD(wParam), (short)HIWORD(wParam), 0);
        return 0;
    }
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

// Makes a visible child of g_hWnd with nId as its control ID, passed in the menu argument; the
// result is NULL if creation fails.
static HWND Control(LPCWSTR pszClass, LPCWSTR pszText, DWORD dwStyle, int x, int y, int cx, int cy, int nId)
{
    return CreateWindowExW(0, pszClass, pszText, WS_CHILD | WS_VISIBLE | dwStyle, x, y, cx, cy, g_hWnd,
                           (HMENU)(INT_PTR)nId, GetModuleHandleW(NULL), NULL);
}

static BOOL CreateProbe(HINSTANCE hInstance)
{
    WNDCLASSW wc;
    memset(&wc, 0, sizeof(wc));
    wc.lpfnWndProc = MainProc;
    wc.hInstance = hInstance;
    wc.lpszClassName = L"CTLPROBE";
    RegisterClassW(&wc);
    g_hWnd = CreateWindowExW(WS_EX_TOPMOST, L"CTLPROBE", L"Control Probe", WS_POPUP | WS_VISIBLE, 0, 0,
                             GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), NULL, NULL, hInstance, NULL);
    if (!g_hWnd)
        return FALSE;
    // A resource reference rather than text: 0xFFFF followed by ordinal 131 names bitmap resource
    // 131 for the SS_BITMAP static.
    static const WCHAR szBitmap[] = {0xFFFF, 131, 0};
    Control(L"BUTTON", L"&OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 20, 20, 120, 40, 101);
    Control(L"BUTTON", L"Cancel", BS_PUSHBUTTON | WS_TABSTOP, 160, 20, 120, 40, 102);
    Control(L"BUTTON", L"Off", BS_PUSHBUTTON | WS_DISABLED, 300, 20, 120, 40, 103);
    Control(L"STATIC", L"右键延时(秒):", SS_LEFT, 20, 90, 300, 30, 201);
    Control(L"STATIC", L"one\ntwo", SS_CENTER | SS_CENTERIMAGE, 340, 80, 300, 100, 202);
    Control(L"STATIC", szBitmap, SS_BITMAP, 660, 80, 100, 60, 203);
    HWND hEdit = Control(L"EDIT", L"98", WS_BORDER | WS_TABSTOP | ES_NUMBER | ES_RIGHT, 20, 200, 160, 40, 301);
    // UDS_AUTOBUDDY takes the window created just before as the buddy, so edit 301 must be made
    // immediately before this control; UDS_SETBUDDYINT keeps that edit's text equal to the
    // position.
    HWND hSpin = Control(UPDOWN_CLASS, NULL, UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS, 180,
                         200, 30, 40, 302);
    Control(L"EDIT", L"", WS_BORDER | WS_TABSTOP, 240, 200, 240, 40, 303);
    if (!hEdit || !hSpin)
        return FALSE;
    // MAKELPARAM(100, 0) puts the maximum in the low word and the minimum in the high word, giving
    // 0..100.
    SendMessageW(hSpin, UDM_SETRANGE, 0, MAKELPARAM(100, 0));
    return TRUE;
}

/* ---- api: the controls driven by their messages ---- */

static void Check(const char *pszName, long nValue)
{
    // Unlike Say, this does not flush; WinMain flushes once after all checks.
    printf("check %s %ld\n", pszName, nValue);
}

static void CheckText(const char *pszName, HWND hWnd)
{
    WCHAR sz[64];
    int n = GetWindowTextW(hWnd, sz, 64);
    printf("check %s ", pszName);
    for (int i = 0; i < n; ++i) {
        if (sz[i] < 128)
            putchar((char)sz[i]);
        else
            printf("\\u%04x", (unsigned)sz[i]);
    }
    printf("\n");
}

// Sends each byte as WM_CHAR straight to the window, bypassing the queue and TranslateMessage. The
// byte is widened as unsigned so values above 127 stay positive, and "\b" acts as Backspace.
static void Type(HWND hWnd, const char *psz)
{
    for (; *psz; ++psz)
        SendMessageW(hWnd, WM_CHAR, (WPARAM)(unsigned char)*psz, 1);
}

// The down and up are sent straight to the window, so no WM_CHAR is made.
static void Key(HWND hWnd, WPARAM vk)
{
    SendMessageW(hWnd, WM_KEYDOWN, vk, 1);
    SendMessageW(hWnd, WM_KEYUP, vk, 1);
}

static void CheckButtons()
{
    HWND hOk = GetDlgItem(g_hWnd, 101), hCancel = GetDlgItem(g_hWnd, 102), hOff = GetDlgItem(g_hWnd, 103);
    Check("button.dlgcode.default", (long)SendMessageW(hOk, WM_GETDLGCODE, 0, 0));
    Check("button.dlgcode.push", (long)SendMessageW(hCancel, WM_GETDLGCODE, 0, 0));
    // Checks whether the dialog code and the style's type bits follow BM_SETSTYLE, then restores
    // the plain push style.
    SendMessageW(hCancel, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    Check("button.setstyle.dlgcode", (long)SendMessageW(hCancel, WM_GETDLGCODE, 0, 0));
    Check("button.setstyle.style", GetWindowLongW(hCancel, GWL_STYLE) & BS_TYPEMASK);
    SendMessageW(hCancel, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    // BM_SETSTATE sets only the pushed highlight, which is read back through BST_PUSHED.
    SendMessageW(hCancel, BM_SETSTATE, TRUE, 0);
    Check("button.state.pushed", (long)SendMessageW(hCancel, BM_GETSTATE, 0, 0) & BST_PUSHED);
    SendMessageW(hCancel, BM_SETSTATE, FALSE, 0);
    Check("button.state.released", (long)SendMessageW(hCancel, BM_GETSTATE, 0, 0) & BST_PUSHED);
    SetFocus(hCancel);
    Check("button.state.focus", (long)SendMessageW(hCancel, BM_GETSTATE, 0, 0) & BST_FOCUS);

    int nBefore = g_nCommands;
    // The count, ID and code show how many WM_COMMAND messages BM_CLICK made, and from which
    // control.
    SendMessageW(hCancel, BM_CLICK, 0, 0);
    Check("button.bmclick.count", g_nCommands - nBefore);
    Check("button.bmclick.id", g_nLastId);
    Check("button.bmclick.code", g_nLastCode);
    nBefore = g_nCommands;
    SendMessageW(hOff, BM_CLICK, 0, 0);
    Check("button.disabled.bmclick", g_nCommands - nBefore);
    nBefore = g_nCommands;
    // Space down and up are counted separately, and the pushed state is read between them.
    SendMessageW(hCancel, WM_KEYDOWN, VK_SPACE, 1);
    Check("button.space.down", g_nCommands - nBefore);
    Check("button.space.pushed", (long)SendMessageW(hCancel, BM_GETSTATE, 0, 0) & BST_PUSHED);
    SendMessageW(hCancel, WM_KEYUP, VK_SPACE, 1);
    Check("button.space.up", g_nCommands - nBefore);
    nBefore = g_nCommands;
    // Focus moves away between Space down and up; the count shows whether the release still
    // clicks.
    SendMessageW(hCancel, WM_KEYDOWN, VK_SPACE, 1);
    SetFocus(hOk);
    SendMessageW(hCancel, WM_KEYUP, VK_SPACE, 1);
    Check("button.space.focuslost", g_nCommands - nBefore);
    SetWindowTextW(hCancel, L"Stop");
    CheckText("button.settext", hCancel);
}

static void CheckStatics()
{
    HWND hText = GetDlgItem(g_hWnd, 201), hBitmap = GetDlgItem(g_hWnd, 203);
    Check("static.dlgcode", (long)SendMessageW(hText, WM_GETDLGCODE, 0, 0));
    // The static loaded this bitmap from resource 131. bm is zeroed first, so a failed GetObjectW
    // prints 0 for both sizes.
    HBITMAP hLoaded = (HBITMAP)SendMessageW(hBitmap, STM_GETIMAGE, IMAGE_BITMAP, 0);
    BITMAP bm;
    memset(&bm, 0, sizeof(bm));
    GetObjectW(hLoaded, sizeof(bm), &bm);
    Check("static.bitmap.width", bm.bmWidth);
    Check("static.bitmap.height", bm.bmHeight);
    CheckText("static.bitmap.text", hBitmap);
    HDC hdc = GetDC(g_hWnd);
    HBITMAP hOwn = CreateCompatibleBitmap(hdc, 8, 4);
    ReleaseDC(g_hWnd, hdc);
    // STM_SETIMAGE returns the previous image; the comparison prints 1 when that is the loaded
    // bitmap.
    Check("static.setimage.previous", SendMessageW(hBitmap, STM_SETIMAGE, IMAGE_BITMAP, (LPARAM)hOwn) == (LRESULT)hLoaded);
    Check("static.getimage.own", SendMessageW(hBitmap, STM_GETIMAGE, IMAGE_BITMAP, 0) == (LRESULT)hOwn);
    // The loaded bitmap was replaced in the static by hOwn, so it is deleted here.
    DeleteObject(hLoaded);
}

static void CheckEdits()
{
    HWND hNumber = GetDlgItem(g_hWnd, 301), hText = GetDlgItem(g_hWnd, 303);
    Check("edit.dlgcode", (long)SendMessageW(hText, WM_GETDLGCODE, 0, 0));
    // The caret is placed after "98"; ES_NUMBER decides which of a, - and 7 the edit takes.
    SendMessageW(hNumber, EM_SETSEL, 2, 2);
    Type(hNumber, "a-7");
    CheckText("edit.number.typed", hNumber);

    int nBefore = g_nCommands;
    // Counting around SetWindowTextW shows whether setting text raises a notification and which
    // code it has.
    SetWindowTextW(hText, L"hello");
    Check("edit.settext.notified", g_nCommands - nBefore);
    Check("edit.settext.code", g_nLastCode);
    // Both start at 99, so a value that was not written shows.
    DWORD dwStart = 99, dwEnd = 99;
    SendMessageW(hText, EM_GETSEL, (WPARAM)&dwStart, (LPARAM)&dwEnd);
    Check("edit.settext.selstart", (long)dwStart);
    Check("edit.settext.selend", (long)dwEnd);
    SendMessageW(hText, EM_SETSEL, 0, -1);
    // Without pointers, EM_GETSEL returns the start in the low word and the end in the high word;
    // (0, -1) selected everything.
    Check("edit.selectall.getsel", (long)SendMessageW(hText, EM_GETSEL, 0, 0));
    Type(hText, "X");
    CheckText("edit.selectall.typed", hText);
    SetWindowTextW(hText, L"hello");
    // Start 3 and end 1 form a reversed selection; the check shows how it is stored, and typing Y
    // replaces it.
    SendMessageW(hText, EM_SETSEL, 3, 1);
    Check("edit.reversed.getsel", (long)SendMessageW(hText, EM_GETSEL, 0, 0));
    Type(hText, "Y");
    CheckText("edit.reversed.typed", hText);
    Key(hText, VK_HOME);
    Key(hText, VK_DELETE);
    CheckText("edit.home.delete", hText);
    Key(hText, VK_END);
    Type(hText, "\b");
    CheckText("edit.end.backspace", hText);
    Key(hText, VK_LEFT);
    Type(hText, "Z");
    CheckText("edit.left.typed", hText);
    // A start of -1 removes the selection and leaves the caret, so W is inserted rather than
    // replacing text.
    SendMessageW(hText, EM_SETSEL, (WPARAM)-1, 0);
    Type(hText, "W");
    CheckText("edit.deselect.typed", hText);
    SendMessageW(hText, EM_SETSEL, 0, 1);
    SendMessageW(hText, EM_REPLACESEL, 0, (LPARAM)L"<>");
    CheckText("edit.replacesel", hText);

    SetWindowTextW(hText, L"");
    SendMessageW(hText, EM_LIMITTEXT, 4, 0);
    Check("edit.limit.get", (long)SendMessageW(hText, EM_GETLIMITTEXT, 0, 0));
    int nMaxText = g_nMaxText;
    // Six characters go into an empty edit limited to 4; the difference counts the EN_MAXTEXT
    // notifications the overflow raised.
    Type(hText, "abcdef");
    CheckText("edit.limit.typed", hText);
    Check("edit.limit.maxtext", g_nMaxText - nMaxText);
    // The selection 1..3 covers two characters, so Q replaces them within the limit.
    SendMessageW(hText, EM_SETSEL, 1, 3);
    Type(hText, "Q");
    CheckText("edit.limit.replaced", hText);
}

static void CheckUpDown(HINSTANCE hInstance)
{
    HWND hEdit = GetDlgItem(g_hWnd, 301), hSpin = GetDlgItem(g_hWnd, 302);
    Check("updown.buddy.auto", SendMessageW(hSpin, UDM_GETBUDDY, 0, 0) == (LRESULT)hEdit);
    // The maximum is in the low word and the minimum in the high word, so 0..100 prints as 100.
    Check("updown.range", (long)SendMessageW(hSpin, UDM_GETRANGE, 0, 0));
    int nLow = -1, nHigh = -1;
    // The 32-bit form writes both ends through pointers; the -1 starting values show any end that
    // was not written.
    SendMessageW(hSpin, UDM_GETRANGE32, (WPARAM)&nLow, (LPARAM)&nHigh);
    Check("updown.range32.low", nLow);
    Check("updown.range32.high", nHigh);
    SetWindowTextW(hEdit, L"98");
    Check("updown.getpos.buddy", (long)SendMessageW(hSpin, UDM_GETPOS, 0, 0));
    SetWindowTextW(hEdit, L"abc");
    Check("updown.getpos.notnumber", (long)SendMessageW(hSpin, UDM_GETPOS, 0, 0));
    SetWindowTextW(hEdit, L"150");
    BOOL bError = FALSE;
    // 150 lies outside 0..100; UDM_GETPOS32 reports the outcome in bError.
    Check("updown.getpos32.outside", (long)SendMessageW(hSpin, UDM_GETPOS32, 0, (LPARAM)&bError));
    Check("updown.getpos32.error", bError);
    // UDM_SETPOS returns the previous position; 150 is outside the range, and the edit text shows
    // where it landed.
    Check("updown.setpos.previous", (long)SendMessageW(hSpin, UDM_SETPOS, 0, MAKELPARAM(150, 0)));
    CheckText("updown.setpos.clamped", hEdit);
    SendMessageW(hSpin, UDM_SETPOS, 0, MAKELPARAM(50, 0));
    Key(hEdit, VK_UP);
    CheckText("updown.key.up", hEdit);
    Key(hEdit, VK_DOWN);
    Key(hEdit, VK_DOWN);
    CheckText("updown.key.down", hEdit);
    // The change is refused: the delta count shows whether the up-down still asked, and the text
    // shows whether it moved.
    g_bRefuseDelta = TRUE;
    int nDeltas = g_nDeltas;
    Key(hEdit, VK_UP);
    g_bRefuseDelta = FALSE;
    Check("updown.refused.asked", g_nDeltas - nDeltas);
    CheckText("updown.refused.text", hEdit);
    // At the top of the range, the count shows whether Up still asks.
    SendMessageW(hSpin, UDM_SETPOS32, 0, 100);
    nDeltas = g_nDeltas;
    Key(hEdit, VK_UP);
    Check("updown.top.asked", g_nDeltas - nDeltas);
    CheckText("updown.top.text", hEdit);
    // Up from 1499 gives 1500; without UDS_NOTHOUSANDS this shows how the buddy text is written,
    // and GETPOS32 reads it back.
    SendMessageW(hSpin, UDM_SETRANGE32, 0, 5000);
    SendMessageW(hSpin, UDM_SETPOS32, 0, 1499);
    Key(hEdit, VK_UP);
    CheckText("updown.thousands", hEdit);
    Check("updown.thousands.getpos", (long)SendMessageW(hSpin, UDM_GETPOS32, 0, 0));

    /* without a buddy: the default range, which runs downward, and wrapping */
    HWND hLone = CreateWindowExW(0, UPDOWN_CLASS, NULL, WS_CHILD | WS_VISIBLE | UDS_ARROWKEYS, 700, 300, 20, 40,
                                 g_hWnd, (HMENU)401, hInstance, NULL);
    // With no range set, the default range runs downward, so Up from 50 shows the direction and Up
    // from 0 shows whether it stops at the end.
    Check("updown.default.range", (long)SendMessageW(hLone, UDM_GETRANGE, 0, 0));
    SendMessageW(hLone, UDM_SETPOS32, 0, 50);
    Key(hLone, VK_UP);
    Check("updown.default.up", (long)SendMessageW(hLone, UDM_GETPOS32, 0, 0));
    SendMessageW(hLone, UDM_SETPOS32, 0, 0);
    Key(hLone, VK_UP);
    Check("updown.default.stops", (long)SendMessageW(hLone, UDM_GETPOS32, 0, 0));
    HWND hWrap = CreateWindowExW(0, UPDOWN_CLASS, NULL, WS_CHILD | WS_VISIBLE | UDS_ARROWKEYS | UDS_WRAP, 730, 300, 20,
                                 40, g_hWnd, (HMENU)402, hInstance, NULL);
    // With UDS_WRAP and range 0..3, Up from the top and then Down test wrapping both ways.
    SendMessageW(hWrap, UDM_SETRANGE32, 0, 3);
    SendMessageW(hWrap, UDM_SETPOS32, 0, 3);
    Key(hWrap, VK_UP);
    Check("updown.wrap.up", (long)SendMessageW(hWrap, UDM_GETPOS32, 0, 0));
    Key(hWrap, VK_DOWN);
    Check("updown.wrap.down", (long)SendMessageW(hWrap, UDM_GETPOS32, 0, 0));
    // UDM_SETBUDDY returns the previous buddy; edit 301 is then destroyed to check that the new
    // buddy, 303, is kept.
    Check("updown.setbuddy.previous", SendMessageW(hSpin, UDM_SETBUDDY, (WPARAM)GetDlgItem(g_hWnd, 303), 0) == (LRESULT)hEdit);
    DestroyWindow(hEdit);
    Check("updown.buddy.after", SendMessageW(hSpin, UDM_GETBUDDY, 0, 0) == (LRESULT)GetDlgItem(g_hWnd, 303));
    INITCOMMONCONTROLSEX icc;
    icc.dwSize = sizeof(icc);
    icc.dwICC = ICC_UPDOWN_CLASS;
    // Called with a valid structure and with NULL; both results are printed as numbers.
    Check("commctrl.init", InitCommonControlsEx(&icc));
    Check("commctrl.init.null", InitCommonControlsEx(NULL));
}

// Prints "idle N" each time the queue goes from busy to empty, then blocks in GetMessageW.
// PeekMessageW can also remove WM_QUIT, hence the explicit check. The Escape release is caught
// before dispatch, so no window sees it.
static int Run()
{
    MSG msg;
    BOOL bBusy = TRUE;
    long nIdle = 0;
    for (;;) {
        if (!PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
            if (bBusy)
                Say("idle %ld", ++nIdle, 0, 0);
            bBusy = FALSE;
            if (!GetMessageW(&msg, NULL, 0, 0))
                break;
        }
        if (msg.message == WM_QUIT)
            break;
        bBusy = TRUE;
        if (msg.message == WM_KEYUP && msg.wParam == VK_ESCAPE)
            break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR lpCmdLine, int)
{
    InitCommonControls();
    if (!CreateProbe(hInstance))
        return 2;
    // lpCmdLine holds only the arguments; in api mode the checks run in order on the same window
    // with no message loop, and their output is flushed once.
    if (wcscmp(lpCmdLine, L"api") == 0) {
        CheckButtons();
        CheckStatics();
        CheckEdits();
        CheckUpDown(hInstance);
        fflush(stdout);
        return 0;
    }
    UpdateWindow(g_hWnd);
    return Run();
}
