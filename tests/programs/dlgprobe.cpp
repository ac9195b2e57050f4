/* Dialogs for the dialog manager's tests. It prints one line per event and the dialog's result.
     dlgprobe msg TEXT      template 104 run as the calibration program runs it, with TEXT
     dlgprobe settings      the settings-like template 102: up-down range 0..100 at 98
     dlgprobe box           MessageBoxW with OK and Cancel
     dlgprobe owned         a full-screen window owning a MessageBoxW */
#include <stdio.h>
#include <string.h>
#include <windows.h>
#include <commctrl.h>

#include "dlgprobe.h"

// Text for the msg dialog's text control. WinMain copies at most 99 characters from the command
// line after "msg " and writes the terminator at index 99 itself, so longer text is cut to 99
// characters.
static WCHAR g_szText[100];

// Prints the format with both numbers, then a newline. It flushes each time so that a test reading
// stdout sees every event line as it happens. printf ignores extra arguments, so formats with
// fewer conversions still work.
static void Say(const char *pszFormat, long a, long b)
{
    printf(pszFormat, a, b);
    printf("\n");
    fflush(stdout);
}

// On WM_INITDIALOG it fills IDC_MSG_TEXT from g_szText and sets the caption. OK or Cancel ends the
// dialog with that button's id, which DialogBoxIndirectParamW then returns. Every other message
// returns FALSE and is left to the dialog manager.
static BOOL CALLBACK MsgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM)
{
    if (uMsg == WM_INITDIALOG) {
        SetWindowTextW(GetDlgItem(hDlg, IDC_MSG_TEXT), g_szText);
        SetWindowTextW(hDlg, L"校准确认");
        return TRUE;
    }
    if (uMsg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(hDlg, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

static BOOL CALLBACK SettingsProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM)
{
    if (uMsg == WM_INITDIALOG) {
        // UDM_SETRANGE takes the upper bound in the low word and the lower bound in the high word,
        // so MAKELONG(100, 0) gives 0..100. UDM_SETPOS then puts 98 in the low word as the
        // position.
        SendDlgItemMessageW(hDlg, IDC_DELAY_SPIN, UDM_SETRANGE, 0, MAKELONG(100, 0));
        SendDlgItemMessageW(hDlg, IDC_DELAY_SPIN, UDM_SETPOS, 0, MAKELONG(98, 0));
        // Reads IDC_DELAY as an unsigned number after the up-down was set, so the "init" line
        // shows what that control holds at that moment.
        Say("init %ld", (long)GetDlgItemInt(hDlg, IDC_DELAY, NULL, FALSE), 0);
        return TRUE;
    }
    if (uMsg == WM_COMMAND) {
        // Every WM_COMMAND is printed as the control id and notification code. Each one returns
        // TRUE, even when the dialog does not end.
        Say("command %ld %ld", (long)LOWORD(wParam), (long)HIWORD(wParam));
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            // Read before EndDialog, while the dialog's controls still exist.
            Say("delay %ld", (long)GetDlgItemInt(hDlg, IDC_DELAY, NULL, FALSE), 0);
            EndDialog(hDlg, LOWORD(wParam));
        }
        return TRUE;
    }
    return FALSE;
}

static LRESULT CALLBACK OwnerProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_LBUTTONDOWN) {
        Say("owner click", 0, 0);
        return 0;
    }
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR lpCmdLine, int)
{
    // Printed as "result -2" when the command line matches no mode.
    INT_PTR nResult = -2;
    InitCommonControls();
    if (wcsncmp(lpCmdLine, L"msg ", 4) == 0) {
        wcsncpy(g_szText, lpCmdLine + 4, 99);
        g_szText[99] = 0;
        // Template 104 is found and loaded by hand, and its resource handle is cast to the
        // template pointer for DialogBoxIndirectParamW.
        HRSRC hRes = FindResourceW(hInstance, MAKEINTRESOURCEW(IDD_MYMSG), RT_DIALOG);
        HGLOBAL hTemplate = LoadResource(hInstance, hRes);
        nResult = DialogBoxIndirectParamW(hInstance, (LPCDLGTEMPLATEW)hTemplate, NULL, MsgProc, 0);
    } else if (wcscmp(lpCmdLine, L"settings") == 0) {
        nResult = DialogBoxParamW(hInstance, MAKEINTRESOURCEW(IDD_SETTINGS), NULL, SettingsProc, 0);
    } else if (wcscmp(lpCmdLine, L"box") == 0) {
        // The result is the id of the button pressed, IDOK or IDCANCEL.
        nResult = MessageBoxW(NULL, L"第一行\n第二行", L"提示", MB_OKCANCEL);
    } else if (wcscmp(lpCmdLine, L"owned") == 0) {
        WNDCLASSW wc;
        memset(&wc, 0, sizeof(wc));
        wc.lpfnWndProc = OwnerProc;
        wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
        wc.lpszClassName = L"OWNER";
        RegisterClassW(&wc);
        // A topmost popup the size of the screen that owns the message box. Clicks on it print
        // "owner click" through OwnerProc, which shows whether clicks reach the owner while the
        // box is up.
        HWND hWnd = CreateWindowExW(WS_EX_TOPMOST, L"OWNER", L"Owner", WS_POPUP | WS_VISIBLE, 0, 0,
                                    GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), NULL, NULL,
                                    hInstance, NULL);
        nResult = MessageBoxW(hWnd, L"Owned", L"Box", MB_OK);
    }
    Say("result %ld", (long)nResult, 0);
    return 0;
}
