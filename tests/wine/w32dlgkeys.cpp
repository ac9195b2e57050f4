/* The keyboard probe of the differential check (tools/wine-diff): the dialog manager's keyboard
   interface as a person's keys drive it. One source built for the device and, with mingw-w64, for a
   desktop Windows run under Wine; one line per check, the outputs compared line by line. The keys
   are real key presses (keybd_event) that reach the dialog through the probe's own message loop and
   IsDialogMessage, as a modeless dialog's keys do; each press is waited for until its release went
   through the loop. What it checks: the controls' WM_GETDLGCODE, the default push button after
   WM_INITDIALOG (DM_GETDEFID), GetNextDlgTabItem and GetNextDlgGroupItem from every control (a
   hidden and a disabled one too), Tab and Shift+Tab with the default look following the focus and
   an edit's text selected, Enter on a focused push button and elsewhere, Escape, the arrow keys in
   a group and in an up-down's buddy, mnemonics with Alt and without, DM_SETDEFID, WM_NEXTDLGCTL in
   both forms, SetFocus on the dialog, BM_SETSTYLE, a dialog without a default button, and message
   boxes answered by keys. Valid C++03. */
#include <stdio.h>
#include <string.h>
#include <windows.h>
#include <commctrl.h>
#if defined(_WIN32) && !defined(_WIN32_WCE)
/* a desktop's Unicode entry point, and its dialog procedures' wider result */
#define WinMain wWinMain
typedef INT_PTR DLGRESULT;
#else
typedef BOOL DLGRESULT;
#endif

#if defined(_WIN32) && !defined(_WIN32_WCE)
#include <wchar.h>
#endif

#include "w32dlgkeys.h"

/* posted to the dialog while a message box is up, for the box's own loop to dispatch */
#define WM_PROBE_TICK (WM_APP + 1)

static HWND g_hDlg;      /* the dialog the keys go to now */
static char g_szCommands[300];

static void Say(const char *pszLine)
{
    printf("%s\n", pszLine);
    fflush(stdout);
}

struct NamedId {
    int nId;
    const char *pszName;
};

static const NamedId c_aNames[] = {
    { IDC_K_NAME, "Name" },     { IDC_K_EDIT, "Edit" },     { IDC_K_APPLY, "Apply" },  { IDC_K_KEEP, "Keep" },
    { IDC_K_HIDDEN, "Hidden" }, { IDC_K_OFF, "Off" },       { IDC_K_G1, "G1" },         { IDC_K_G2, "G2" },
    { IDC_K_G3, "G3" },         { IDC_K_OTHER, "Seconds" }, { IDC_K_NUMBER, "Number" }, { IDC_K_SPIN, "Spin" },
    { IDC_K2_EDIT, "Edit2" },   { IDC_K2_GO, "Go" },        { IDOK, "IDOK" },           { IDCANCEL, "IDCANCEL" },
};

static const char *IdName(int nId)
{
    for (size_t i = 0; i < sizeof(c_aNames) / sizeof(c_aNames[0]); ++i)
        if (c_aNames[i].nId == nId)
            return c_aNames[i].pszName;
    return "?";
}

static const char *Name(HWND hwnd)
{
    if (!hwnd)
        return "none";
    if (hwnd == g_hDlg)
        return "dialog";
    if (GetParent(hwnd) != g_hDlg)
        return "elsewhere";
    return IdName(GetDlgCtrlID(hwnd));
}

static void BoxTick();

/* ---- the dialog's procedure: BN_CLICKED commands are noted, in order ---- */

static void NoteCommand(HWND hDlg, WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) != BN_CLICKED)
        return;
    int nId = LOWORD(wParam);
    char szOne[40];
    /* "!" when the command's window is not the dialog's control of that id */
    sprintf(szOne, "%s%s%s", g_szCommands[0] ? " " : "", IdName(nId),
            (HWND)lParam == GetDlgItem(hDlg, nId) ? "" : "!");
    if (strlen(g_szCommands) + strlen(szOne) < sizeof(g_szCommands))
        strcat(g_szCommands, szOne);
}

static DLGRESULT CALLBACK KeysProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        NoteCommand(hDlg, wParam, lParam);
        return TRUE;
    case WM_PROBE_TICK:
        BoxTick();
        return TRUE;
    default:
        return FALSE;
    }
}

/* ---- keys ---- */

static UINT g_uAwaited;
static BOOL g_bReleased;

static void Dispatch(MSG *pMsg)
{
    if ((pMsg->message == WM_KEYUP || pMsg->message == WM_SYSKEYUP) && pMsg->wParam == g_uAwaited)
        g_bReleased = TRUE;
    if (!g_hDlg || !IsDialogMessageW(g_hDlg, pMsg)) {
        TranslateMessage(pMsg);
        DispatchMessageW(pMsg);
    }
}

/* Runs the loop until nothing has come for a while. */
static void Drain()
{
    MSG msg;
    for (int nQuiet = 0; nQuiet < 20; ++nQuiet) {
        while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
            Dispatch(&msg);
            nQuiet = 0;
        }
        Sleep(1);
    }
}

/* Runs the loop until the key's release went through it, then until the queue is empty. */
static void AwaitRelease(UINT uVk)
{
    g_uAwaited = uVk;
    g_bReleased = FALSE;
    DWORD dwStart = GetTickCount();
    MSG msg;
    while (!g_bReleased && GetTickCount() - dwStart < 3000) {
        if (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE))
            Dispatch(&msg);
        else
            Sleep(1);
    }
    if (!g_bReleased)
        Say("(the key's release never came)");
    Drain();
}

static void Press(UINT uVk)
{
    keybd_event((BYTE)uVk, 0, 0, 0);
    keybd_event((BYTE)uVk, 0, KEYEVENTF_KEYUP, 0);
    AwaitRelease(uVk);
}

/* A key pressed while another (Shift, Alt) is held. */
static void PressWith(UINT uHeld, UINT uVk)
{
    keybd_event((BYTE)uHeld, 0, 0, 0);
    keybd_event((BYTE)uVk, 0, 0, 0);
    keybd_event((BYTE)uVk, 0, KEYEVENTF_KEYUP, 0);
    keybd_event((BYTE)uHeld, 0, KEYEVENTF_KEYUP, 0);
    AwaitRelease(uHeld);
}

/* ---- what a person sees: the focus, the default look, what was clicked ---- */

static void DefaultLooks(HWND hDlg, char *pszOut, size_t cchOut)
{
    pszOut[0] = 0;
    for (HWND hChild = GetWindow(hDlg, GW_CHILD); hChild; hChild = GetWindow(hChild, GW_HWNDNEXT)) {
        WCHAR szClass[16];
        GetClassNameW(hChild, szClass, 16);
        if (_wcsicmp(szClass, L"BUTTON") != 0 || (GetWindowLongW(hChild, GWL_STYLE) & BS_TYPEMASK) != BS_DEFPUSHBUTTON)
            continue;
        if (strlen(pszOut) + 12 >= cchOut)
            break;
        if (pszOut[0])
            strcat(pszOut, "+");
        strcat(pszOut, Name(hChild));
    }
    if (!pszOut[0])
        strcat(pszOut, "none");
}

static void Report(const char *pszStep)
{
    HWND hFocus = GetFocus();
    char szSelection[40] = "";
    WCHAR szClass[16] = L"";
    if (hFocus)
        GetClassNameW(hFocus, szClass, 16);
    if (_wcsicmp(szClass, L"EDIT") == 0) {
        DWORD dwStart = 0, dwEnd = 0;
        SendMessageW(hFocus, EM_GETSEL, (WPARAM)&dwStart, (LPARAM)&dwEnd);
        sprintf(szSelection, " (selected %lu-%lu)", (unsigned long)dwStart, (unsigned long)dwEnd);
    }
    char szLooks[100];
    DefaultLooks(g_hDlg, szLooks, sizeof(szLooks));
    char szLine[600];
    sprintf(szLine, "%s: focus %s%s, default look %s, clicked %s", pszStep, Name(hFocus), szSelection, szLooks,
            g_szCommands[0] ? g_szCommands : "-");
    Say(szLine);
    g_szCommands[0] = 0;
}

static void SayDefId(const char *pszWhen)
{
    LRESULT lDef = SendMessageW(g_hDlg, DM_GETDEFID, 0, 0);
    char szLine[200];
    sprintf(szLine, "DM_GETDEFID %s: %s, %s", pszWhen, HIWORD(lDef) == DC_HASDEFID ? "has" : "none",
            HIWORD(lDef) == DC_HASDEFID ? IdName(LOWORD(lDef)) : "-");
    Say(szLine);
}

/* ---- the queries, without keys ---- */

static void CheckCodes()
{
    static const int c_anIds[] = { IDC_K_NAME, IDC_K_EDIT, IDC_K_APPLY, IDC_K_KEEP, IDC_K_HIDDEN, IDC_K_OFF, IDC_K_G1,
                                   IDC_K_NUMBER, IDC_K_SPIN };
    for (size_t i = 0; i < sizeof(c_anIds) / sizeof(c_anIds[0]); ++i) {
        char szLine[100];
        sprintf(szLine, "WM_GETDLGCODE %s 0x%04lx", IdName(c_anIds[i]),
                (unsigned long)SendMessageW(GetDlgItem(g_hDlg, c_anIds[i]), WM_GETDLGCODE, 0, 0));
        Say(szLine);
    }
    /* with the message asking: an edit still wants its characters and arrows, Tab and Enter not */
    MSG msg;
    msg.hwnd = GetDlgItem(g_hDlg, IDC_K_EDIT);
    msg.message = WM_KEYDOWN;
    msg.wParam = VK_TAB;
    msg.lParam = 0;
    msg.time = 0;
    msg.pt.x = msg.pt.y = 0;
    char szLine[100];
    sprintf(szLine, "WM_GETDLGCODE Edit for a Tab 0x%04lx",
            (unsigned long)SendMessageW(msg.hwnd, WM_GETDLGCODE, VK_TAB, (LPARAM)&msg));
    Say(szLine);
    msg.wParam = VK_RETURN;
    sprintf(szLine, "WM_GETDLGCODE Edit for an Enter 0x%04lx",
            (unsigned long)SendMessageW(msg.hwnd, WM_GETDLGCODE, VK_RETURN, (LPARAM)&msg));
    Say(szLine);
}

static void CheckSearches()
{
    static const int c_anFrom[] = { IDC_K_NAME,  IDC_K_EDIT, IDC_K_APPLY, IDC_K_KEEP,  IDC_K_HIDDEN, IDC_K_OFF,
                                    IDC_K_G1,    IDC_K_G2,   IDC_K_G3,    IDC_K_OTHER, IDC_K_NUMBER, IDC_K_SPIN };
    char szLine[200];
    for (size_t i = 0; i < sizeof(c_anFrom) / sizeof(c_anFrom[0]); ++i) {
        HWND hFrom = GetDlgItem(g_hDlg, c_anFrom[i]);
        sprintf(szLine, "from %s: tab next %s, tab previous %s, group next %s, group previous %s", IdName(c_anFrom[i]),
                Name(GetNextDlgTabItem(g_hDlg, hFrom, FALSE)), Name(GetNextDlgTabItem(g_hDlg, hFrom, TRUE)),
                Name(GetNextDlgGroupItem(g_hDlg, hFrom, FALSE)), Name(GetNextDlgGroupItem(g_hDlg, hFrom, TRUE)));
        Say(szLine);
    }
    sprintf(szLine, "from no control: tab next %s, group next %s", Name(GetNextDlgTabItem(g_hDlg, NULL, FALSE)),
            Name(GetNextDlgGroupItem(g_hDlg, NULL, FALSE)));
    Say(szLine);
    sprintf(szLine, "from no control: tab previous %s", Name(GetNextDlgTabItem(g_hDlg, NULL, TRUE)));
    Say(szLine);
    sprintf(szLine, "from no control: group previous %s", Name(GetNextDlgGroupItem(g_hDlg, NULL, TRUE)));
    Say(szLine);
    sprintf(szLine, "from the dialog: tab next %s", Name(GetNextDlgTabItem(g_hDlg, g_hDlg, FALSE)));
    Say(szLine);
}

/* ---- the keys ---- */

static void SayNumber(const char *pszLabel)
{
    WCHAR szNumber[16];
    GetDlgItemTextW(g_hDlg, IDC_K_NUMBER, szNumber, 16);
    char szLine[100];
    int n = sprintf(szLine, "%s \"", pszLabel);
    for (int i = 0; szNumber[i] && i < 15; ++i)
        szLine[n++] = szNumber[i] >= 0x20 && szNumber[i] < 0x7F ? (char)szNumber[i] : '?';
    szLine[n++] = '"';
    szLine[n] = 0;
    Say(szLine);
}

static void CheckKeys()
{
    Report("at the start");
    Press(VK_TAB);
    Report("Tab");
    Press(VK_TAB);
    Report("Tab");
    Press(VK_RETURN);
    Report("Enter on a focused push button");
    Press(VK_SPACE);
    Report("Space on a focused push button");
    Press(VK_TAB);
    Report("Tab past the hidden and the disabled one");
    Press(VK_TAB);
    Report("Tab to the group's only tab stop's next");
    Press(VK_RETURN);
    Report("Enter in an edit");
    Press(VK_TAB);
    Report("Tab round the end");
    PressWith(VK_SHIFT, VK_TAB);
    Report("Shift+Tab");
    PressWith(VK_SHIFT, VK_TAB);
    Report("Shift+Tab");
    Press(VK_RIGHT);
    Report("Right in the group");
    Press(VK_DOWN);
    Report("Down in the group");
    Press(VK_RIGHT);
    Report("Right round the group");
    Press(VK_LEFT);
    Report("Left round the group");
    Press(VK_UP);
    Report("Up in the group");
    Press(VK_ESCAPE);
    Report("Escape");
    Press('K');
    Report("K on a button");
    PressWith(VK_MENU, 'S');
    Report("Alt+S, a label's mnemonic");
    HWND hSpin = GetDlgItem(g_hDlg, IDC_K_SPIN);
    SendMessageW(hSpin, UDM_SETRANGE, 0, MAKELPARAM(100, 0));
    SendMessageW(hSpin, UDM_SETPOS, 0, MAKELPARAM(5, 0));
    Press(VK_UP);
    SayNumber("Up in the up-down's buddy:");
    Press(VK_DOWN);
    Press(VK_DOWN);
    SayNumber("Down twice in the up-down's buddy:");
    Report("after the up-down");
    Press('7');
    Report("7 in a number edit");
    PressWith(VK_MENU, 'N');
    Report("Alt+N, a label's mnemonic");
    Press('K');
    Report("K in an edit");
    PressWith(VK_MENU, 'K');
    Report("Alt+K, a button's mnemonic");
    PressWith(VK_MENU, 'A');
    Report("Alt+A, the default button's mnemonic");
    PressWith(VK_MENU, '2');
    Report("Alt+2, a mnemonic of a button that is no tab stop");
    PressWith(VK_MENU, 'O');
    Report("Alt+O, a disabled button's mnemonic");
    PressWith(VK_MENU, 'Q');
    Report("Alt+Q, no mnemonic");
}

static void CheckMessages()
{
    SayDefId("before DM_SETDEFID");
    SendMessageW(g_hDlg, WM_NEXTDLGCTL, (WPARAM)GetDlgItem(g_hDlg, IDC_K_EDIT), TRUE);
    Report("WM_NEXTDLGCTL to the edit");
    char szLine[100];
    sprintf(szLine, "DM_SETDEFID Keep returns %ld", (long)SendMessageW(g_hDlg, DM_SETDEFID, IDC_K_KEEP, 0));
    Say(szLine);
    SayDefId("after DM_SETDEFID Keep");
    Report("DM_SETDEFID Keep");
    Press(VK_RETURN);
    Report("Enter in the edit");
    SendMessageW(g_hDlg, WM_NEXTDLGCTL, 0, FALSE);
    Report("WM_NEXTDLGCTL next");
    SendMessageW(g_hDlg, WM_NEXTDLGCTL, 0, FALSE);
    Report("WM_NEXTDLGCTL next");
    SendMessageW(g_hDlg, WM_NEXTDLGCTL, 1, FALSE);
    Report("WM_NEXTDLGCTL previous");
    SendMessageW(g_hDlg, WM_NEXTDLGCTL, (WPARAM)GetDlgItem(g_hDlg, IDC_K_G1), TRUE);
    Report("WM_NEXTDLGCTL to G1");
    SendMessageW(g_hDlg, WM_NEXTDLGCTL, (WPARAM)GetDlgItem(g_hDlg, IDC_K_NUMBER), TRUE);
    Report("WM_NEXTDLGCTL to the number");
    sprintf(szLine, "DM_SETDEFID Number returns %ld", (long)SendMessageW(g_hDlg, DM_SETDEFID, IDC_K_NUMBER, 0));
    Say(szLine);
    SayDefId("after DM_SETDEFID of an edit");
    Report("DM_SETDEFID of an edit");
    Press(VK_RETURN);
    Report("Enter with an edit's id as the default");
    SendMessageW(g_hDlg, DM_SETDEFID, IDC_K_APPLY, 0);
    SayDefId("after DM_SETDEFID Apply");
    Report("DM_SETDEFID Apply");
    SetFocus(GetDlgItem(g_hDlg, IDC_K_KEEP));
    Report("SetFocus Keep");
    Press(VK_RETURN);
    Report("Enter on a push button SetFocus gave the focus");
    SetFocus(g_hDlg);
    Report("SetFocus on the dialog");

    HWND hKeep = GetDlgItem(g_hDlg, IDC_K_KEEP);
    sprintf(szLine, "Keep's style before BM_SETSTYLE 0x%04lx", (unsigned long)(GetWindowLongW(hKeep, GWL_STYLE) & 0xFFFF));
    Say(szLine);
    SendMessageW(hKeep, BM_SETSTYLE, BS_DEFPUSHBUTTON | 0x0800, TRUE);
    sprintf(szLine, "Keep's style after BM_SETSTYLE 0x%04lx, code 0x%04lx",
            (unsigned long)(GetWindowLongW(hKeep, GWL_STYLE) & 0xFFFF), (unsigned long)SendMessageW(hKeep, WM_GETDLGCODE, 0, 0));
    Say(szLine);
    SendMessageW(hKeep, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    sprintf(szLine, "Keep's style back 0x%04lx", (unsigned long)(GetWindowLongW(hKeep, GWL_STYLE) & 0xFFFF));
    Say(szLine);
}

/* ---- a dialog without a default button, whose procedure leaves the focus to the system ---- */

static DLGRESULT CALLBACK SecondProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_INITDIALOG:
        return FALSE;
    case WM_COMMAND:
        NoteCommand(hDlg, wParam, lParam);
        return TRUE;
    default:
        return FALSE;
    }
}

static void CheckSecondDialog(HINSTANCE hInstance)
{
    HWND hFirst = g_hDlg;
    g_hDlg = CreateDialogParamW(hInstance, MAKEINTRESOURCEW(IDD_KEYS2), NULL, SecondProc, 0);
    SetForegroundWindow(g_hDlg);
    Drain();
    Report("a dialog whose WM_INITDIALOG returned FALSE");
    SayDefId("of a dialog without a default button");
    Press(VK_RETURN);
    Report("Enter without a default button");
    Press(VK_TAB);
    Report("Tab");
    Press(VK_RETURN);
    Report("Enter on a push button");
    Press(VK_ESCAPE);
    Report("Escape without a Cancel button");
    DestroyWindow(g_hDlg);
    g_hDlg = hFirst;
}

/* ---- message boxes answered by keys ---- */

/* The keys a box gets: while it is up a thread posts the dialog a tick every 20 ms, which the box's
   own loop dispatches; each tick looks at the box and, when it is time, presses the next key. */
static int g_nBoxPlan, g_nBoxStep, g_nBoxTicks;
static volatile LONG g_lTicking;

static DWORD WINAPI Ticker(LPVOID pvDialog)
{
    while (g_lTicking) {
        PostMessageW((HWND)pvDialog, WM_PROBE_TICK, 0, 0);
        Sleep(20);
    }
    return 0;
}

static HWND TheBox()
{
    HWND hBox = GetActiveWindow();
    if (!hBox || hBox == g_hDlg || !IsWindowVisible(hBox) || !GetDlgItem(hBox, IDOK))
        return NULL;
    return hBox;
}

static void ReportBox(HWND hBox, const char *pszWhen)
{
    char szLine[200];
    HWND hFocus = GetFocus();
    LRESULT lDef = SendMessageW(hBox, DM_GETDEFID, 0, 0);
    HWND hOk = GetDlgItem(hBox, IDOK), hCancel = GetDlgItem(hBox, IDCANCEL);
    sprintf(szLine, "box %s: focus %s, default look OK %d Cancel %d, DM_GETDEFID %s", pszWhen,
            hFocus && GetParent(hFocus) == hBox ? IdName(GetDlgCtrlID(hFocus)) : "elsewhere",
            (int)((GetWindowLongW(hOk, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON),
            hCancel ? (int)((GetWindowLongW(hCancel, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) : -1,
            HIWORD(lDef) == DC_HASDEFID ? IdName(LOWORD(lDef)) : "none");
    Say(szLine);
}

static void BoxTick()
{
    if (g_nBoxStep >= 2)
        return;
    HWND hBox = TheBox();
    if (++g_nBoxTicks > 300) {
        Say("box: gave up");
        g_nBoxStep = 2;
        if (hBox)
            PostMessageW(hBox, WM_CLOSE, 0, 0);
        return;
    }
    if (!hBox)
        return;
    if (g_nBoxStep == 0) {
        ReportBox(hBox, "shown");
        g_nBoxStep = g_nBoxPlan == 0 ? 1 : 2;
        UINT uVk = g_nBoxPlan == 0 ? VK_TAB : g_nBoxPlan == 1 ? VK_ESCAPE : VK_RETURN;
        keybd_event((BYTE)uVk, 0, 0, 0);
        keybd_event((BYTE)uVk, 0, KEYEVENTF_KEYUP, 0);
        return;
    }
    /* the first plan: Tab took the focus to Cancel; then Enter */
    if (GetFocus() != GetDlgItem(hBox, IDCANCEL))
        return;
    ReportBox(hBox, "after Tab");
    g_nBoxStep = 2;
    keybd_event(VK_RETURN, 0, 0, 0);
    keybd_event(VK_RETURN, 0, KEYEVENTF_KEYUP, 0);
}

static void CheckBox(int nPlan, UINT uType, const char *pszWhat)
{
    g_nBoxPlan = nPlan;
    g_nBoxStep = 0;
    g_nBoxTicks = 0;
    g_lTicking = 1;
    DWORD dwThread = 0;
    HANDLE hTicker = CreateThread(NULL, 0, Ticker, g_hDlg, 0, &dwThread);
    int nResult = MessageBoxW(g_hDlg, L"Go on?", L"Keys box", uType);
    g_lTicking = 0;
    WaitForSingleObject(hTicker, INFINITE);
    CloseHandle(hTicker);
    char szLine[100];
    sprintf(szLine, "%s: MessageBox returns %d", pszWhat, nResult);
    Say(szLine);
    /* the last tick and the key's release, where the box was, are no one's */
    Drain();
    Report("back from the box");
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int)
{
    INITCOMMONCONTROLSEX icc;
    icc.dwSize = sizeof(icc);
    icc.dwICC = ICC_UPDOWN_CLASS;
    InitCommonControlsEx(&icc);

    g_hDlg = CreateDialogParamW(hInstance, MAKEINTRESOURCEW(IDD_KEYS), NULL, KeysProc, 0);
    if (!g_hDlg) {
        Say("CreateDialogParamW failed");
        return 1;
    }
    SetForegroundWindow(g_hDlg);
    SetDlgItemTextW(g_hDlg, IDC_K_EDIT, L"hello");
    SendMessageW(GetDlgItem(g_hDlg, IDC_K_EDIT), EM_SETSEL, 0, -1);
    Drain();

    SayDefId("after WM_INITDIALOG");
    CheckCodes();
    CheckSearches();
    CheckKeys();
    CheckMessages();
    CheckSecondDialog(hInstance);
    SetForegroundWindow(g_hDlg);
    SendMessageW(g_hDlg, WM_NEXTDLGCTL, (WPARAM)GetDlgItem(g_hDlg, IDC_K_EDIT), TRUE);
    Drain();
    CheckBox(0, MB_OKCANCEL, "OK and Cancel, Tab and Enter");
    CheckBox(1, MB_OK, "OK alone, Escape");
    CheckBox(2, MB_OKCANCEL | MB_DEFBUTTON2, "OK and Cancel, the second the default, Enter");
    DestroyWindow(g_hDlg);
    return 0;
}
