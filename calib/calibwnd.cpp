/* NrvusbCalib window procedure and its message dialog. */
#include "calib.h"
#include "resource.h"

// Buffer length including the terminator.
#define MSG_CHARS 100

static const WCHAR c_szQuestion[] = L"鼠标指针可以准确跟随手指触点了吗?";
static const WCHAR c_szConfirm[] = L"校准确认";

// MyMsgBox fills these before it opens the dialog, and MyMsgProc reads them in WM_INITDIALOG,
// because the dialog gets 0 as its parameter.
static WCHAR g_szMsgText[MSG_CHARS];
static WCHAR g_szMsgCaption[MSG_CHARS];

/* Copies at most MSG_CHARS - 1 characters: a longer text is cut, never written past the buffer. */
static void CopyMsgText(WCHAR *pszTo, LPCWSTR pszFrom)
{
    wcsncpy(pszTo, pszFrom ? pszFrom : L"", MSG_CHARS - 1);
    pszTo[MSG_CHARS - 1] = 0;
}

int MyMsgBox(LPCWSTR pszText, LPCWSTR pszCaption)
{
    CopyMsgText(g_szMsgText, pszText);
    CopyMsgText(g_szMsgCaption, pszCaption);
    HRSRC hRes = FindResourceW(g_hInst, MAKEINTRESOURCEW(IDD_MYMSG), RT_DIALOG);
    HGLOBAL hTemplate = LoadResource(g_hInst, hRes);
    // The dialog is owned by g_hWnd, which is still NULL when the driver error comes before the
    // window exists. It returns whatever MyMsgProc passes to EndDialog.
    return (int)DialogBoxIndirectParamW(g_hInst, (LPCDLGTEMPLATEW)hTemplate, g_hWnd, MyMsgProc, 0);
}

BOOL CALLBACK MyMsgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM)
{
    switch (uMsg) {
    case WM_INITDIALOG:
        SetWindowTextW(GetDlgItem(hDlg, IDC_MSG_TEXT), g_szMsgText);
        SetWindowTextW(hDlg, g_szMsgCaption);
        // TRUE lets the dialog manager give the default control the focus.
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            EndDialog(hDlg, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(hDlg, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

/* Escape, WM_DESTROY and the answer OK end the program: the worker is told first, then woken. */
static void EndCalibration()
{
    // Once set, the worker leaves its capture poll, and PostQuitMessage then ends the message
    // loop.
    InterlockedExchange(&g_bCancel, 1);
    SetEvent(g_hEvent);
    PostQuitMessage(0);
}

static void OnCalibDone(HWND hWnd)
{
    // The cursor is shown only while the question is open. Any answer but OK hides it again and
    // starts another pass with the same flow as start-up.
    ShowCursor(TRUE);
    if (MyMsgBox(c_szQuestion, c_szConfirm) == IDOK) {
        PostMessageW(hWnd, WM_DESTROY, 0, 0);
        return;
    }
    ShowCursor(FALSE);
    PostMessageW(hWnd, WM_CALIB_START, 0, 0);
}

static void OnPaint(HWND hWnd)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hWnd, &ps);
    BitBlt(hdc, 0, 0, g_rcScreen.right - g_rcScreen.left, g_rcScreen.bottom - g_rcScreen.top, g_hdcBack, 0, 0,
           SRCCOPY);
    // Only the first paint draws a target. Its offsets 15 and 32 are the values of TARGET_CENTER
    // and TARGET_SIZE. Later repaints show the screen without one until the next WM_CALIB_TARGET.
    if (g_bFirstPaint) {
        BitBlt(hdc, g_rcTargets.left - 15, g_rcTargets.top - 15, 32, 32, g_hdcTarget, 0, 0, SRCCOPY);
        g_bFirstPaint = 0;
    }
    EndPaint(hWnd, &ps);
}

LRESULT CALLBACK WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_CALIB_START:
        // One signal lets the worker run exactly one pass.
        SetEvent(g_hEvent);
        return 0;
    case WM_CALIB_TARGET: {
        // Draws straight onto the window outside WM_PAINT, at the worker's request.
        HDC hdc = GetDC(g_hWnd);
        DrawTarget(hdc, (UINT)lParam);
        ReleaseDC(g_hWnd, hdc);
        return 0;
    }
    case WM_CALIB_DONE:
        OnCalibDone(hWnd);
        return 0;
    case WM_PAINT:
        OnPaint(hWnd);
        return 0;
    // Escape acts on release, not on press.
    case WM_KEYUP:
        if (wParam == VK_ESCAPE)
            EndCalibration();
        return 0;
    case WM_DESTROY:
        EndCalibration();
        return 0;
    }
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}
