/* The Win32 probe of the differential check (tools/wine-diff): one source built for the device and,
   with mingw-w64, for a desktop Windows run under Wine. It prints one line per check; the two
   outputs are compared line by line. What it checks is what the three programs use and where the
   device once differed from Windows: dialog units, the messages a dialog procedure sees and their
   order, EndDialog, the queue after a modal dialog, the up-down control, GetDlgItemInt, the common
   controls' classes, the registry's answers and the C library's wide text. Valid C++03. */
#include <stdio.h>
#include <string.h>
#include <windows.h>
#include <commctrl.h>
#if defined(_WIN32) && !defined(_WIN32_WCE)
#include <wchar.h>
/* a desktop's Unicode entry point, and its dialog procedures' wider result */
#define WinMain wWinMain
typedef INT_PTR DLGRESULT;
#else
// A device dialog procedure returns BOOL, so the procedures below declare DLGRESULT and build
// unchanged for either target.
typedef BOOL DLGRESULT;
#endif

#include "w32probe.h"

// A private message that each dialog procedure posts to itself from WM_INITDIALOG. It is read from
// the queue only after the dialog has been created and shown, so the checks run on a visible,
// active dialog.
#define WM_PROBE_PAINTED (WM_APP + 1)

static void Say(const char *pszLine)
{
    printf("%s\n", pszLine);
    fflush(stdout);
}

static void SayNum(const char *pszFormat, long a, long b)
{
    char szLine[200];
    // The format may use at most the two longs passed; a format with one conversion ignores b,
    // which is why callers pass 0.
    sprintf(szLine, pszFormat, a, b);
    Say(szLine);
}

static void SayWide(const char *pszLabel, LPCWSTR pszText)
{
    char szLine[400];
    int n = sprintf(szLine, "%s \"", pszLabel);
    // The bound of 390 leaves room for the last character written. An escape adds at most six
    // characters, so n reaches 395 at most, and the closing quote and NUL need two more, within
    // the 400 bytes.
    for (; *pszText && n < 390; ++pszText) {
        if (*pszText >= 0x20 && *pszText < 0x7F)
            szLine[n++] = (char)*pszText;
        else
            n += sprintf(szLine + n, "\\u%04x", (unsigned)*pszText);
    }
    szLine[n++] = '"';
    szLine[n] = 0;
    Say(szLine);
}

/* ---- the messages a dialog procedure sees ---- */

struct NamedMessage {
    UINT uMsg;
    const char *pszName;
};

/* The messages a program acts on; the window system's internal traffic is left out. */
static const NamedMessage c_aWatched[] = {
    { WM_SETFONT, "WM_SETFONT" },
    { WM_INITDIALOG, "WM_INITDIALOG" },
    { WM_SHOWWINDOW, "WM_SHOWWINDOW" },
    { WM_WINDOWPOSCHANGING, "WM_WINDOWPOSCHANGING" },
    { WM_WINDOWPOSCHANGED, "WM_WINDOWPOSCHANGED" },
    { WM_NCACTIVATE, "WM_NCACTIVATE" },
    { WM_ACTIVATE, "WM_ACTIVATE" },
    { WM_SETFOCUS, "WM_SETFOCUS" },
    { WM_KILLFOCUS, "WM_KILLFOCUS" },
    { WM_CTLCOLORDLG, "WM_CTLCOLORDLG" },
    { WM_CTLCOLORBTN, "WM_CTLCOLORBTN" },
    { WM_CTLCOLORSTATIC, "WM_CTLCOLORSTATIC" },
    { WM_CTLCOLOREDIT, "WM_CTLCOLOREDIT" },
    { WM_COMMAND, "WM_COMMAND" },
    { WM_VSCROLL, "WM_VSCROLL" },
    { WM_DESTROY, "WM_DESTROY" },
};

// Tracing is on only while the dialog's own message order is of interest. The checks inside
// WM_PROBE_PAINTED turn it off so that their WM_COMMAND, WM_VSCROLL and colour messages are not
// printed.
static BOOL g_bTrace = FALSE;
static const char *g_pszLast = NULL;
static int g_nRepeat = 0;
// Counts WM_VSCROLL messages the dialog receives; CheckUpDown zeroes it before each key it sends.
static int g_nVScroll = 0;

static void FlushRepeat()
{
    g_nRepeat = 0;
}

/* One line per watched message; a run of the same message is one line (how many controls of a
   kind paint at once is not what is compared). */
static void Trace(UINT uMsg)
{
    if (!g_bTrace)
        return;
    // Messages not in the table fall through the loop and print nothing.
    for (size_t i = 0; i < sizeof(c_aWatched) / sizeof(c_aWatched[0]); ++i) {
        if (c_aWatched[i].uMsg != uMsg)
            continue;
        if (g_pszLast == c_aWatched[i].pszName) {
            ++g_nRepeat;
            return;
        }
        FlushRepeat();
        g_pszLast = c_aWatched[i].pszName;
        g_nRepeat = 1;
        char szLine[100];
        sprintf(szLine, "msg %s", c_aWatched[i].pszName);
        Say(szLine);
        return;
    }
}

static void CheckLayout(HWND hDlg)
{
    // A rectangle in dialog units with odd values. Each mapped edge must equal MulDiv of the base
    // unit. For example, with a base width cx of 6, the right edge of 5 maps to MulDiv(5, 6, 4) =
    // 7.5, rounded to 8, where truncation would give 7.
    RECT rc = { 1, 3, 5, 37 };
    // Four horizontal and eight vertical dialog units make one average character. Mapping them
    // yields the base units cx and cy in pixels that every comparison below scales from.
    RECT rcBase = { 0, 0, 4, 8 };
    MapDialogRect(hDlg, &rcBase);
    MapDialogRect(hDlg, &rc);
    long cx = rcBase.right, cy = rcBase.bottom;
    SayNum("units MapDialogRect left %ld top %ld", (long)(MulDiv(1, cx, 4) == rc.left), (long)(MulDiv(3, cy, 8) == rc.top));
    SayNum("units MapDialogRect right %ld bottom %ld (1 = rounded as MulDiv)", MulDiv(5, cx, 4) == rc.right,
           MulDiv(37, cy, 8) == rc.bottom);

    /* the label at 7, 9, 40 x 9 dialog units */
    RECT rcText;
    GetWindowRect(GetDlgItem(hDlg, IDC_PROBE_TEXT), &rcText);
    // Turns the label's screen rectangle into the dialog's client coordinates: both corners, hence
    // the count of 2.
    MapWindowPoints(NULL, hDlg, (LPPOINT)&rcText, 2);
    SayNum("units label x %ld y %ld", rcText.left == MulDiv(7, cx, 4), rcText.top == MulDiv(9, cy, 8));
    SayNum("units label cx %ld cy %ld", rcText.right - rcText.left == MulDiv(40, cx, 4),
           rcText.bottom - rcText.top == MulDiv(9, cy, 8));
    RECT rcClient;
    GetClientRect(hDlg, &rcClient);
    SayNum("units dialog client cx %ld cy %ld", rcClient.right == MulDiv(160, cx, 4), rcClient.bottom == MulDiv(80, cy, 8));

    /* the up-down beside its buddy: the edit was 40 wide at 50, the up-down 9 wide at 90 */
    RECT rcEdit, rcSpin;
    GetWindowRect(GetDlgItem(hDlg, IDC_PROBE_EDIT), &rcEdit);
    GetWindowRect(GetDlgItem(hDlg, IDC_PROBE_SPIN), &rcSpin);
    MapWindowPoints(NULL, hDlg, (LPPOINT)&rcEdit, 2);
    MapWindowPoints(NULL, hDlg, (LPPOINT)&rcSpin, 2);
    // Pixel position of the edit's right edge as laid out in the template, 50 + 40 dialog units.
    // An up-down attached to its buddy is expected to take that edge over.
    long nEditRight = MulDiv(50, cx, 4) + MulDiv(40, cx, 4);
    SayNum("updown width is SM_CXVSCROLL %ld, right edge at the buddy's old right %ld",
           rcSpin.right - rcSpin.left == GetSystemMetrics(SM_CXVSCROLL), rcSpin.right == nEditRight);
    SayNum("updown buddy narrowed to the updown's left %ld, same height %ld", rcEdit.right == rcSpin.left,
           rcEdit.bottom - rcEdit.top == rcSpin.bottom - rcSpin.top);
}

static void CheckUpDown(HWND hDlg)
{
    HWND hSpin = GetDlgItem(hDlg, IDC_PROBE_SPIN);
    WCHAR szText[32];
    // UDM_SETRANGE takes the maximum in the low word and the minimum in the high word, so this
    // sets 0..100.
    SendMessageW(hSpin, UDM_SETRANGE, 0, MAKELPARAM(100, 0));
    SendMessageW(hSpin, UDM_SETPOS, 0, MAKELPARAM(7, 0));
    GetDlgItemTextW(hDlg, IDC_PROBE_EDIT, szText, 32);
    SayWide("updown buddy after UDM_SETPOS 7", szText);

    // An empty buddy checks what the up-down reads as its current value when the text has no
    // number in it.
    SetDlgItemTextW(hDlg, IDC_PROBE_EDIT, L"");
    g_nVScroll = 0;
    // The key is sent straight to the up-down, as a keyboard press on the focused control would
    // be. Any WM_VSCROLL it sends to the dialog is counted by ProbeProc.
    SendMessageW(hSpin, WM_KEYDOWN, VK_UP, 0);
    GetDlgItemTextW(hDlg, IDC_PROBE_EDIT, szText, 32);
    SayWide("updown empty buddy, up arrow key: buddy", szText);
    SayNum("updown WM_VSCROLL sent %ld", (long)g_nVScroll, 0);

    // Position 100 is the range's maximum, so the next up arrow checks whether the control still
    // notifies and whether the position stays at the top.
    SendMessageW(hSpin, UDM_SETPOS, 0, MAKELPARAM(100, 0));
    g_nVScroll = 0;
    SendMessageW(hSpin, WM_KEYDOWN, VK_UP, 0);
    GetDlgItemTextW(hDlg, IDC_PROBE_EDIT, szText, 32);
    SayWide("updown at the top, up arrow key: buddy", szText);
    SayNum("updown at the top: WM_VSCROLL sent %ld, position %ld", (long)(g_nVScroll > 0),
           (long)(short)LOWORD(SendMessageW(hSpin, UDM_GETPOS, 0, 0)));
    // 250 lies outside 0..100; the printed position shows whether the control clamps it.
    SendMessageW(hSpin, UDM_SETPOS, 0, MAKELPARAM(250, 0));
    SayNum("updown UDM_SETPOS 250 in 0..100 gives %ld", (long)(short)LOWORD(SendMessageW(hSpin, UDM_GETPOS, 0, 0)), 0);
}

static void CheckDlgItemInt(HWND hDlg)
{
    // The texts cover trailing garbage, leading and trailing spaces, empty text, signs, leading
    // zeros, and the bounds 4294967295 (largest UINT), 4294967296 (one past it) and 2147483648
    // (one past the largest int).
    static const WCHAR *const c_apszText[] = { L"12abc", L" 5", L"  42  ", L"", L"abc", L"-7", L"+8", L"007",
                                               L"4294967295", L"4294967296", L"2147483648" };
    for (size_t i = 0; i < sizeof(c_apszText) / sizeof(c_apszText[0]); ++i) {
        SetDlgItemTextW(hDlg, IDC_PROBE_NUMBER, c_apszText[i]);
        // Starting at -1, which is neither TRUE nor FALSE, shows in the output whether
        // GetDlgItemInt wrote the flag at all.
        BOOL bUnsignedOk = -1, bSignedOk = -1;
        UINT uValue = GetDlgItemInt(hDlg, IDC_PROBE_NUMBER, &bUnsignedOk, FALSE);
        int nValue = (int)GetDlgItemInt(hDlg, IDC_PROBE_NUMBER, &bSignedOk, TRUE);
        char szLabel[100];
        sprintf(szLabel, "GetDlgItemInt unsigned %lu %d, signed %d %d for", (unsigned long)uValue, bUnsignedOk,
                nValue, bSignedOk);
        SayWide(szLabel, c_apszText[i]);
    }
    // With bSigned TRUE the UINT is read as an int, so the edit is expected to show -5.
    SetDlgItemInt(hDlg, IDC_PROBE_NUMBER, (UINT)-5, TRUE);
    WCHAR szText[32];
    GetDlgItemTextW(hDlg, IDC_PROBE_NUMBER, szText, 32);
    SayWide("SetDlgItemInt -5 signed", szText);
}

static DLGRESULT CALLBACK ProbeProc(HWND hDlg, UINT uMsg, WPARAM, LPARAM)
{
    Trace(uMsg);
    switch (uMsg) {
    case WM_INITDIALOG:
        /* the template is WS_VISIBLE: the dialog is shown before this message is read */
        PostMessageW(hDlg, WM_PROBE_PAINTED, 0, 0);
        return TRUE;
    case WM_VSCROLL:
        ++g_nVScroll;
        return TRUE;
    case WM_PROBE_PAINTED: {
        /* shown and active: the dialog and each control painted now, in that order */
        InvalidateRect(hDlg, NULL, TRUE);
        UpdateWindow(hDlg);
        // Children are painted in window order after the dialog itself. Any WM_CTLCOLOR* messages
        // they cause reach the trace while it is still on.
        for (HWND hChild = GetWindow(hDlg, GW_CHILD); hChild; hChild = GetWindow(hChild, GW_HWNDNEXT)) {
            InvalidateRect(hChild, NULL, TRUE);
            UpdateWindow(hChild);
        }
        FlushRepeat();
        g_bTrace = FALSE;
        // Clearing the last name makes the first message after tracing resumes print, even if it
        // matches the last one printed before.
        g_pszLast = NULL;
        Say("msg (painted)");
        CheckLayout(hDlg);
        CheckUpDown(hDlg);
        CheckDlgItemInt(hDlg);
        // Tracing resumes before EndDialog, so the messages that EndDialog causes, and the
        // dialog's destruction, are recorded.
        g_bTrace = TRUE;
        EndDialog(hDlg, 77);
        FlushRepeat();
        // A modal dialog is only hidden by EndDialog and destroyed later by DialogBoxParamW. These
        // two values show the state at that moment.
        SayNum("EndDialog: still visible %ld, still a window %ld", (long)IsWindowVisible(hDlg), (long)IsWindow(hDlg));
        return TRUE;
    }
    default:
        return FALSE;
    }
}

static void CheckDialog(HINSTANCE hInstance)
{
    g_bTrace = TRUE;
    // No owner, so the dialog manager has no window to disable. The result should be the 77 passed
    // to EndDialog.
    INT_PTR nResult = DialogBoxParamW(hInstance, MAKEINTRESOURCEW(IDD_PROBE), NULL, ProbeProc, 0);
    FlushRepeat();
    g_bTrace = FALSE;
    SayNum("DialogBoxParamW result %ld", (long)nResult, 0);
    MSG msg;
    int nLeft = 0;
    // Drains the thread's queue and prints each message left behind, so the two outputs show any
    // difference in what a modal loop leaves over.
    while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
        SayNum("queue after the modal dialog: message 0x%04lx", (long)msg.message, 0);
        ++nLeft;
    }
    SayNum("queue after the modal dialog: %ld left", (long)nLeft, 0);
}

static void CheckRegistry()
{
    HKEY hKey;
    DWORD dwDisposition = 0;
    // Deleting first makes the first create a new key, so its disposition is REG_CREATED_NEW_KEY.
    // The second create, on the existing key, gives REG_OPENED_EXISTING_KEY.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\NrvProbe");
    LONG lResult = RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\NrvProbe", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &hKey, &dwDisposition);
    SayNum("RegCreateKeyExW %ld disposition %ld", lResult, (long)dwDisposition);
    RegCloseKey(hKey);
    lResult = RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\NrvProbe", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &hKey, &dwDisposition);
    SayNum("RegCreateKeyExW again %ld disposition %ld", lResult, (long)dwDisposition);
    static const WCHAR c_szValue[] = L"0x0000,0x0000,0x0064";
    // The size includes the terminator: 20 characters plus one, times two bytes, gives 42.
    RegSetValueExW(hKey, L"Calib", 0, REG_SZ, (const BYTE *)c_szValue, (DWORD)((wcslen(c_szValue) + 1) * sizeof(WCHAR)));
    DWORD dwType = 0, cbData = 0;
    // A NULL data pointer asks for the size and type only.
    lResult = RegQueryValueExW(hKey, L"Calib", NULL, &dwType, NULL, &cbData);
    SayNum("RegQueryValueExW size %ld type %ld", (long)cbData, (long)dwType);
    WCHAR szSmall[4];
    // Four WCHARs are 8 bytes, fewer than the value's 42, so the call should fail and set cbData
    // to the size needed.
    cbData = sizeof(szSmall);
    lResult = RegQueryValueExW(hKey, L"Calib", NULL, &dwType, (BYTE *)szSmall, &cbData);
    SayNum("RegQueryValueExW too small: %ld needs %ld", lResult, (long)cbData);
    RegCloseKey(hKey);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\NrvProbe");
}

static void CheckText()
{
    WCHAR szOut[200];
    wsprintfW(szOut, L"Load driver [%s] success!", L"NRV");
    SayWide("wsprintfW", szOut);
    wsprintfW(szOut, L"[%5d|%-4d|%04x|%X|%c|%u]", 42, 7, 255, 0xBEEF, L'Z', 4000000000u);
    SayWide("wsprintfW widths", szOut);
    UINT au[7] = { 0, 0, 0, 0, 0, 0, 0 };
    // The format asks for seven fields, but the input has five, so swscanf stops at five. The
    // fourth, 0x00C8, is 200.
    int n = swscanf(L"0x0000,0x0010,0x0064,0x00C8,0x0000", L"%x,%x,%x,%x,%x,%x,%x", &au[0], &au[1], &au[2], &au[3],
                    &au[4], &au[5], &au[6]);
    SayNum("swscanf %%x fields %ld, fourth %ld", (long)n, (long)au[3]);
    int nDelay = -1;
    // %d skips the leading space and stops at the s, giving one field with the value 12.
    n = swscanf(L" 12s", L"%d", &nDelay);
    SayNum("swscanf %%d %ld gives %ld", (long)n, (long)nDelay);
    // Input that ends before any conversion is an input failure, for which the C library returns
    // EOF rather than 0.
    n = swscanf(L"", L"%d", &nDelay);
    SayNum("swscanf of nothing %ld", (long)n, 0);
    WCHAR szCopy[8];
    for (int i = 0; i < 8; ++i)
        szCopy[i] = L'#';
    // wcsncpy pads with zeros up to the count, so positions 3 to 5 become 0 while 6 and 7 keep the
    // '#'.
    wcsncpy(szCopy, L"abc", 6);
    SayNum("wcsncpy pads: %ld %ld", (long)(szCopy[5] == 0), (long)(szCopy[6] == L'#'));
}

static void CheckCommonControls(HINSTANCE hInstance)
{
    WNDCLASSW wc;
    // A NULL instance looks the class up among those registered for the process, showing whether
    // the up-down class exists before any initialisation.
    SayNum("up-down class before InitCommonControlsEx %ld", (long)(GetClassInfoW(NULL, UPDOWN_CLASSW, &wc) != 0), 0);
    INITCOMMONCONTROLSEX icc;
    icc.dwSize = sizeof(icc);
    icc.dwICC = ICC_UPDOWN_CLASS;
    // Checks the answer to a NULL argument before the real call.
    SayNum("InitCommonControlsEx of NULL %ld", (long)InitCommonControlsEx(NULL), 0);
    SayNum("InitCommonControlsEx %ld", (long)InitCommonControlsEx(&icc), 0);
    SayNum("up-down class registered %ld", (long)(GetClassInfoW(NULL, UPDOWN_CLASSW, &wc) != 0), 0);
    (void)hInstance;
}

// The dialog procedure has no other way to reach its owner, since DialogBoxParamW is given 0 as
// its parameter.
static HWND g_hOwner;

static DLGRESULT CALLBACK OwnedProc(HWND hDlg, UINT uMsg, WPARAM, LPARAM)
{
    switch (uMsg) {
    case WM_INITDIALOG:
        PostMessageW(hDlg, WM_PROBE_PAINTED, 0, 0);
        return TRUE;
    case WM_PROBE_PAINTED:
        // A modal dialog disables its owner while it runs, so this is expected to print 0.
        SayNum("owned dialog: owner enabled %ld", (long)IsWindowEnabled(g_hOwner), 0);
        EndDialog(hDlg, 1);
        /* a click on the owner as soon as the dialog is hidden must reach it */
        SayNum("owned dialog after EndDialog: owner enabled %ld, dialog visible %ld", (long)IsWindowEnabled(g_hOwner),
               (long)IsWindowVisible(hDlg));
        return TRUE;
    default:
        return FALSE;
    }
}

static void CheckOwnedDialog(HINSTANCE hInstance)
{
    // A plain visible popup serves as the owner, one the dialog manager can disable and enable
    // again.
    g_hOwner = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP | WS_VISIBLE, 0, 0, 40, 20, NULL, NULL, hInstance, NULL);
    DialogBoxParamW(hInstance, MAKEINTRESOURCEW(IDD_PROBE), g_hOwner, OwnedProc, 0);
    // Once DialogBoxParamW returns, the owner should be enabled again whatever happened inside
    // EndDialog.
    SayNum("owned dialog ended: owner enabled %ld", (long)IsWindowEnabled(g_hOwner), 0);
    DestroyWindow(g_hOwner);
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int)
{
    // The text and registry checks run before any window exists. The unowned dialog runs before
    // the owned one, so its queue check sees only its own leftovers.
    CheckText();
    CheckRegistry();
    CheckCommonControls(hInstance);
    CheckDialog(hInstance);
    CheckOwnedDialog(hInstance);
    return 0;
}
