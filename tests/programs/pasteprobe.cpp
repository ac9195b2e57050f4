/* Edits for the paste tests: a full-screen window "Paste Probe" holding, left to right,
       401 "98"           ES_NUMBER, the caret at the end
       402 "hello world"  "hello" selected
       403 ""             empty
       404 "fixed"        ES_READONLY, all selected
       405 "abc"          a limit of 6 characters, the caret at the end
       406 "off"          disabled
   401 has the focus at the start; Tab gives it to the next one. It prints one line for each
       command ID CODE   WM_COMMAND from an edit (CODE in hex)
       char CODE ID      a WM_CHAR its loop handed to an edit (CODE in decimal)
       keyup VK          a key release its loop handed on (VK in decimal)
   and "idle N" each time its queue runs dry; Escape released ends it. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

static const int kEdits[] = {401, 402, 403, 404, 405, 406};
static const int kEditCount = sizeof(kEdits) / sizeof(kEdits[0]);

static HWND g_hWnd;
static int g_nFocus;

static void Say(const char *pszFormat, long a, long b)
{
    printf(pszFormat, a, b);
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
        FillRect(hdc, &rc, GetSysColorBrush(COLOR_BTNFACE));
        EndPaint(hWnd, &ps);
        return 0;
    }
    case WM_COMMAND:
        Say("command %ld %lx", LOWORD(wParam), HIWORD(wParam));
        return 0;
    }
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

static HWND Edit(LPCWSTR pszText, DWORD dwStyle, int nIndex, int nSelStart, int nSelEnd)
{
    HWND hEdit = CreateWindowExW(0, L"EDIT", pszText, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | dwStyle,
                                 20 + 130 * nIndex, 40, 120, 40, g_hWnd, (HMENU)(INT_PTR)kEdits[nIndex],
                                 GetModuleHandleW(NULL), NULL);
    if (hEdit)
        SendMessageW(hEdit, EM_SETSEL, nSelStart, nSelEnd);
    return hEdit;
}

static BOOL CreateProbe(HINSTANCE hInstance)
{
    WNDCLASSW wc;
    memset(&wc, 0, sizeof(wc));
    wc.lpfnWndProc = MainProc;
    wc.hInstance = hInstance;
    wc.lpszClassName = L"PASTEPROBE";
    RegisterClassW(&wc);
    g_hWnd = CreateWindowExW(0, L"PASTEPROBE", L"Paste Probe", WS_POPUP | WS_VISIBLE, 0, 0,
                             GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), NULL, NULL, hInstance, NULL);
    if (!g_hWnd)
        return FALSE;
    if (!Edit(L"98", ES_NUMBER, 0, 2, 2) || !Edit(L"hello world", 0, 1, 0, 5) || !Edit(L"", 0, 2, 0, 0) ||
        !Edit(L"fixed", ES_READONLY, 3, 0, -1) || !Edit(L"abc", 0, 4, 3, 3) || !Edit(L"off", WS_DISABLED, 5, 3, 3))
        return FALSE;
    SendMessageW(GetDlgItem(g_hWnd, 405), EM_LIMITTEXT, 6, 0);
    SetFocus(GetDlgItem(g_hWnd, kEdits[0]));
    return TRUE;
}

static int Run()
{
    MSG msg;
    BOOL bBusy = TRUE;
    long nIdle = 0;
    for (;;) {
        if (!PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
            if (bBusy)
                Say("idle %ld", ++nIdle, 0);
            bBusy = FALSE;
            if (!GetMessageW(&msg, NULL, 0, 0))
                break;
        }
        if (msg.message == WM_QUIT)
            break;
        bBusy = TRUE;
        if (msg.message == WM_KEYUP && msg.wParam == VK_ESCAPE)
            break;
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB) {
            g_nFocus = (g_nFocus + 1) % kEditCount;
            SetFocus(GetDlgItem(g_hWnd, kEdits[g_nFocus]));
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        if (msg.message == WM_CHAR)
            Say("char %ld %ld", (long)msg.wParam, GetDlgCtrlID(msg.hwnd));
        else if (msg.message == WM_KEYUP)
            Say("keyup %ld", (long)msg.wParam, 0);
    }
    return 0;
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int)
{
    if (!CreateProbe(hInstance))
        return 2;
    UpdateWindow(g_hWnd);
    return Run();
}
