/* The controls' probe of the differential check (tools/wine-diff): one source built for the device
   and, with mingw-w64, for a desktop Windows run under Wine. It prints one line per check. What it
   checks: the edit control (its notifications, in order, for each way its text changes; the
   selection, the modified flag, the text limit, ES_NUMBER), the up-down's position read from its
   buddy, window classes (which exist when, registering and unregistering), FindWindow and GetWindow,
   the message queue's filters, and DrawText's answers. Typing is posted to the edit and dispatched
   by the probe's own loop, as a person's keys would be. Valid C++03. */
#include <stdio.h>
#include <string.h>
#include <windows.h>
#include <commctrl.h>
#if defined(_WIN32) && !defined(_WIN32_WCE)
#include <wchar.h>
/* a desktop's Unicode entry point, and its dialog procedures' wider result */
#define WinMain wWinMain
// On the desktop a dialog procedure returns INT_PTR, so ControlsProc's DLGRESULT fits the DLGPROC
// that CreateDialogParamW takes there; the other branch gives BOOL for Windows CE.
typedef INT_PTR DLGRESULT;
#else
typedef BOOL DLGRESULT;
#endif

#include "w32controls.h"

#ifndef EN_UPDATE
// Used only if the headers give no EN_UPDATE, so ControlsProc can still tell it apart from
// EN_CHANGE and EN_MAXTEXT.
#define EN_UPDATE 0x0400
#endif

// The flush after each line makes every result reach the output at once, so a run that stops early
// still shows each line printed before it stopped.
static void Say(const char *pszLine)
{
    printf("%s\n", pszLine);
    fflush(stdout);
}

// Each format takes exactly two %ld; callers with only one value pass 0 as b, and the whole line
// must fit in 300 characters.
static void SayNum(const char *pszFormat, long a, long b)
{
    char szLine[300];
    sprintf(szLine, pszFormat, a, b);
    Say(szLine);
}

static void SayWide(const char *pszLabel, LPCWSTR pszText)
{
    char szLine[400];
    int n = sprintf(szLine, "%s \"", pszLabel);
    // The loop stops once 390 characters are written, so a last six-character escape, the closing
    // quote and the terminator still fit: from n = 389 an escape reaches 395, the quote goes at
    // 395 and the NUL at 396.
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

/* ---- the probe's loop: what a program's message loop does with what was posted ---- */

static void Pump()
{
    // Takes every queued message without waiting and returns when the queue is empty;
    // TranslateMessage turns a posted WM_KEYDOWN into WM_CHAR where the key makes one, as a real
    // loop would.
    MSG msg;
    while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

/* Characters as the loop would have them after TranslateMessage. */
static void Type(HWND hEdit, LPCWSTR pszText)
{
    // Posting, not sending, puts the characters in the queue in order; nothing reaches the edit
    // until Pump dispatches them, with lParam's repeat count of 1.
    for (; *pszText; ++pszText)
        PostMessageW(hEdit, WM_CHAR, (WPARAM)*pszText, 1);
    Pump();
}

/* A key that makes no character: pressed and released. */
static void Press(HWND hEdit, UINT uVirtualKey)
{
    PostMessageW(hEdit, WM_KEYDOWN, uVirtualKey, 1);
    // 0xC0000001 is a repeat count of 1 with bits 30 and 31 set, the previous-state-down and
    // released flags a real key-up carries.
    PostMessageW(hEdit, WM_KEYUP, uVirtualKey, (LPARAM)0xC0000001);
    Pump();
}

/* ---- the edits' notifications, as the dialog receives them ---- */

static char g_szNotes[360];

// Appends with one space between notes and drops a note once it and its separator would no longer
// fit: with 340 characters held, 340 + 17 + 2 = 359 still takes "number:EN_MAXTEXT".
static void Note(const char *pszNote)
{
    if (strlen(g_szNotes) + strlen(pszNote) + 2 >= sizeof(g_szNotes))
        return;
    if (g_szNotes[0])
        strcat(g_szNotes, " ");
    strcat(g_szNotes, pszNote);
}

// Turns the two edits' EN_UPDATE, EN_CHANGE and EN_MAXTEXT into notes tagged "text" or "number";
// anything else returns FALSE and is left to the dialog manager.
static DLGRESULT CALLBACK ControlsProc(HWND, UINT uMsg, WPARAM wParam, LPARAM)
{
    // FALSE stops the dialog manager from setting the focus; the probe's keys are posted straight
    // to an edit's window whatever has the focus.
    if (uMsg == WM_INITDIALOG)
        return FALSE;
    if (uMsg != WM_COMMAND)
        return FALSE;
    // For WM_COMMAND from a control, the low word of wParam is its id and the high word is the
    // notification code.
    int nId = LOWORD(wParam);
    if (nId != IDC_CONTROLS_TEXT && nId != IDC_CONTROLS_NUMBER)
        return FALSE;
    // The longest note, "number:EN_MAXTEXT", takes 17 characters and the terminator.
    char szNote[40];
    const char *pszEdit = nId == IDC_CONTROLS_TEXT ? "text" : "number";
    switch (HIWORD(wParam)) {
    case EN_UPDATE:
        sprintf(szNote, "%s:EN_UPDATE", pszEdit);
        break;
    case EN_CHANGE:
        sprintf(szNote, "%s:EN_CHANGE", pszEdit);
        break;
    case EN_MAXTEXT:
        sprintf(szNote, "%s:EN_MAXTEXT", pszEdit);
        break;
    default:
        /* the focus' comings and goings are the dialog keyboard's business */
        return FALSE;
    }
    Note(szNote);
    return TRUE;
}

// Each step empties the record before it changes an edit, so SayNotes shows only that step's
// notifications, in the order they came.
static void StartNotes()
{
    g_szNotes[0] = 0;
}

/* "edit <what>: <notifications> -> "<text>"" */
static void SayNotes(const char *pszWhat, HWND hEdit)
{
    WCHAR szText[64];
    // At most 63 characters of the edit's text are read; a longer text is printed cut short.
    GetWindowTextW(hEdit, szText, 64);
    char szLabel[480];
    sprintf(szLabel, "edit %s: [%s] ->", pszWhat, g_szNotes);
    SayWide(szLabel, szText);
}

// EM_GETSEL fills both DWORDs and returns start and end packed in the low and high words; the 999
// seeds make a DWORD it left unwritten fail the comparison, and any mismatch gives -1.
static long Selection(HWND hEdit)
{
    DWORD dwStart = 999, dwEnd = 999;
    LRESULT lPacked = SendMessageW(hEdit, EM_GETSEL, (WPARAM)&dwStart, (LPARAM)&dwEnd);
    /* the packed result and the two DWORDs agree */
    if (LOWORD(lPacked) != dwStart || HIWORD(lPacked) != dwEnd)
        return -1;
    // Packs the selection as start * 1000 + end, so 2..4 reads 2004 and 0..6 reads 6.
    return (long)(dwStart * 1000 + dwEnd);
}

// The steps build on one another: each starts from the text and caret the last one left, so
// inserting or reordering a step changes every later line of output.
static void CheckEditNotifications(HWND hDlg)
{
    HWND hText = GetDlgItem(hDlg, IDC_CONTROLS_TEXT), hNumber = GetDlgItem(hDlg, IDC_CONTROLS_NUMBER);

    StartNotes();
    SetWindowTextW(hText, L"hello");
    SayNotes("SetWindowText", hText);
    StartNotes();
    SetDlgItemTextW(hDlg, IDC_CONTROLS_TEXT, L"world");
    SayNotes("SetDlgItemText", hText);
    StartNotes();
    // The text is the same as the one already there, so the line shows whether an unchanged
    // WM_SETTEXT still notifies.
    SetDlgItemTextW(hDlg, IDC_CONTROLS_TEXT, L"world");
    SayNotes("SetDlgItemText the same text", hText);
    StartNotes();
    // FALSE makes the value unsigned, so the number edit gets "42".
    SetDlgItemInt(hDlg, IDC_CONTROLS_NUMBER, 42, FALSE);
    SayNotes("SetDlgItemInt", hNumber);

    // The caret goes after the fifth character, the end of "world", so the typed "!" lands at the
    // end.
    SendMessageW(hText, EM_SETSEL, 5, 5);
    StartNotes();
    Type(hText, L"!");
    SayNotes("typed at the end", hText);
    StartNotes();
    Press(hText, VK_HOME);
    Type(hText, L"<");
    SayNotes("Home, typed", hText);
    StartNotes();
    Press(hText, VK_DELETE);
    SayNotes("Delete", hText);
    StartNotes();
    Type(hText, L"\b");
    SayNotes("Backspace", hText);
    StartNotes();
    Press(hText, VK_HOME);
    Type(hText, L"\b");
    SayNotes("Home, Backspace at the start", hText);
    StartNotes();
    Press(hText, VK_END);
    Type(hText, L"\b");
    SayNotes("End, Backspace", hText);
    StartNotes();
    // Selects the first character so EM_REPLACESEL overwrites it with "W".
    SendMessageW(hText, EM_SETSEL, 0, 1);
    SendMessageW(hText, EM_REPLACESEL, FALSE, (LPARAM)L"W");
    SayNotes("EM_REPLACESEL", hText);
    StartNotes();
    SendMessageW(hText, EM_SETSEL, 1, 3);
    // Only the selection changes, so any notes here come from a selection change alone.
    SayNotes("EM_SETSEL", hText);

    StartNotes();
    // Selecting all of the number edit's text lets the typed characters replace it; "1a-2." mixes
    // digits with a letter, a minus and a dot to show which ones ES_NUMBER lets in.
    SendMessageW(hNumber, EM_SETSEL, 0, -1);
    Type(hNumber, L"1a-2.");
    SayNotes("ES_NUMBER typed 1a-2.", hNumber);
}

// Selections print in Selection's start * 1000 + end form and the modified flag prints as 0 or 1.
static void CheckEditState(HWND hDlg)
{
    HWND hText = GetDlgItem(hDlg, IDC_CONTROLS_TEXT);
    SetWindowTextW(hText, L"abcdef");
    SayNum("edit after WM_SETTEXT: selection %ld, modified %ld", Selection(hText),
           (long)(SendMessageW(hText, EM_GETMODIFY, 0, 0) != 0));
    SendMessageW(hText, EM_SETSEL, 2, 4);
    SayNum("edit EM_SETSEL 2 4: selection %ld", Selection(hText), 0);
    // The reversed pair shows whether the edit reports 2004 or 4002.
    SendMessageW(hText, EM_SETSEL, 4, 2);
    SayNum("edit EM_SETSEL 4 2: selection %ld", Selection(hText), 0);
    // A -1 end selects everything, which for "abcdef" would print 6.
    SendMessageW(hText, EM_SETSEL, 0, -1);
    SayNum("edit EM_SETSEL 0 -1: selection %ld", Selection(hText), 0);
    // A known caret at 3 first, so the next line shows whether a -1 start leaves the caret at 3
    // (3003) or moves it.
    SendMessageW(hText, EM_SETSEL, 3, 3);
    SendMessageW(hText, EM_SETSEL, (WPARAM)-1, 0);
    SayNum("edit EM_SETSEL -1 after 3 3: selection %ld", Selection(hText), 0);
    // Both ends lie beyond the six characters; if both are clamped to the length the line shows
    // 6006.
    SendMessageW(hText, EM_SETSEL, 10, 20);
    SayNum("edit EM_SETSEL 10 20 past the end: selection %ld", Selection(hText), 0);
    // With the caret at 1, "x" gives "axbcdef" and a caret at 2 (2002) if typing behaves as usual.
    SendMessageW(hText, EM_SETSEL, 1, 1);
    Type(hText, L"x");
    SayNum("edit typed: selection %ld, modified %ld", Selection(hText), (long)(SendMessageW(hText, EM_GETMODIFY, 0, 0) != 0));
    SendMessageW(hText, EM_SETMODIFY, FALSE, 0);
    SayNum("edit EM_SETMODIFY FALSE: modified %ld", (long)(SendMessageW(hText, EM_GETMODIFY, 0, 0) != 0), 0);
    SendMessageW(hText, EM_SETMODIFY, TRUE, 0);
    SayNum("edit EM_SETMODIFY TRUE: modified %ld", (long)(SendMessageW(hText, EM_GETMODIFY, 0, 0) != 0), 0);
    SendMessageW(hText, EM_SETMODIFY, FALSE, 0);
    // The modified flag is cleared first so the line shows whether EM_REPLACESEL alone sets it;
    // "r" at 0 makes eight characters of "axbcdef".
    SendMessageW(hText, EM_SETSEL, 0, 0);
    SendMessageW(hText, EM_REPLACESEL, FALSE, (LPARAM)L"r");
    SayNum("edit EM_REPLACESEL: modified %ld, length %ld", (long)(SendMessageW(hText, EM_GETMODIFY, 0, 0) != 0),
           (long)SendMessageW(hText, WM_GETTEXTLENGTH, 0, 0));
    SetWindowTextW(hText, L"again");
    // The first value is the cleared flag's test, so 1 here means WM_SETTEXT reset the modified
    // flag; "again" is five characters long.
    SayNum("edit WM_SETTEXT clears modified %ld, WM_GETTEXTLENGTH %ld", (long)(SendMessageW(hText, EM_GETMODIFY, 0, 0) == 0),
           (long)SendMessageW(hText, WM_GETTEXTLENGTH, 0, 0));
}

// The limits are read back after EM_LIMITTEXT with 0, 0x7FFFFFFF and 4, then the limit is checked
// against typing, replacing and setting text; it is set back with 0 before returning.
static void CheckEditLimit(HWND hDlg)
{
    HWND hText = GetDlgItem(hDlg, IDC_CONTROLS_TEXT);
    SayNum("edit default limit %ld", (long)SendMessageW(hText, EM_GETLIMITTEXT, 0, 0), 0);
    SendMessageW(hText, EM_LIMITTEXT, 0, 0);
    SayNum("edit EM_LIMITTEXT 0 gives %ld", (long)SendMessageW(hText, EM_GETLIMITTEXT, 0, 0), 0);
    SendMessageW(hText, EM_LIMITTEXT, 0x7FFFFFFF, 0);
    SayNum("edit EM_LIMITTEXT 0x7FFFFFFF gives %ld", (long)SendMessageW(hText, EM_GETLIMITTEXT, 0, 0), 0);

    // The text is emptied before the limit of 4 is set, so typing "abcdef" shows how many
    // characters are kept and whether EN_MAXTEXT is noted.
    SetWindowTextW(hText, L"");
    SendMessageW(hText, EM_LIMITTEXT, 4, 0);
    SayNum("edit EM_LIMITTEXT 4 gives %ld", (long)SendMessageW(hText, EM_GETLIMITTEXT, 0, 0), 0);
    StartNotes();
    Type(hText, L"abcdef");
    SayNotes("typed abcdef past a limit of 4", hText);
    StartNotes();
    // Typing over two selected characters would make the text shorter, so the line shows whether a
    // full edit still takes the replacement.
    SendMessageW(hText, EM_SETSEL, 1, 3);
    Type(hText, L"Q");
    SayNotes("typed over a selection at the limit", hText);
    StartNotes();
    SendMessageW(hText, EM_SETSEL, 1, 1);
    SendMessageW(hText, EM_REPLACESEL, FALSE, (LPARAM)L"xyz");
    SayNotes("EM_REPLACESEL past the limit", hText);
    StartNotes();
    // WM_SETTEXT of 16 characters against a limit of 4 shows whether setting text obeys the limit;
    // the following steps then type and delete in a text already over it.
    SetWindowTextW(hText, L"longer than four");
    SayNotes("WM_SETTEXT past the limit", hText);
    StartNotes();
    Press(hText, VK_END);
    Type(hText, L"s");
    SayNotes("typed into a text already past the limit", hText);
    StartNotes();
    Type(hText, L"\b");
    SayNotes("Backspace in a text past the limit", hText);
    SendMessageW(hText, EM_LIMITTEXT, 0, 0);
}

/* ---- the up-down's position, read from its buddy ---- */

static void SayPos(HWND hDlg, LPCWSTR pszBuddy)
{
    // Each reading starts from the position set to 40 and a new buddy text, so any value other
    // than 40 came from reading that text.
    HWND hSpin = GetDlgItem(hDlg, IDC_CONTROLS_SPIN);
    SendMessageW(hSpin, UDM_SETPOS32, 0, 40);
    SetDlgItemTextW(hDlg, IDC_CONTROLS_NUMBER, pszBuddy);
    LRESULT lPos = SendMessageW(hSpin, UDM_GETPOS, 0, 0);
    // Seeded nonzero so an error flag the up-down leaves unwritten also prints as an error.
    BOOL bError = -1;
    LRESULT lPos32 = SendMessageW(hSpin, UDM_GETPOS32, 0, (LPARAM)&bError);
    char szLabel[200];
    // The low word goes through short so a negative position keeps its sign: 0xFFFB prints as -5;
    // a nonzero high word is UDM_GETPOS's error report.
    sprintf(szLabel, "updown at 40, UDM_GETPOS %d error %d, UDM_GETPOS32 %ld error %d, buddy", (int)(short)LOWORD(lPos),
            HIWORD(lPos) != 0, (long)lPos32, bError != 0);
    SayWide(szLabel, pszBuddy);
}

static void CheckUpDown(HWND hDlg)
{
    HWND hSpin = GetDlgItem(hDlg, IDC_CONTROLS_SPIN);
    // With a range of 0..2000, "3000" lies above it and "-5" below, while " 8 ", "abc", "12x" and
    // "1,500" try spaces, letters, trailing junk and a thousands separator.
    SendMessageW(hSpin, UDM_SETRANGE32, 0, 2000);
    static const WCHAR *const c_apszBuddy[] = { L"", L"7", L" 8 ", L"abc", L"12x", L"3000", L"-5", L"1,500" };
    for (size_t i = 0; i < sizeof(c_apszBuddy) / sizeof(c_apszBuddy[0]); ++i)
        SayPos(hDlg, c_apszBuddy[i]);
    SendMessageW(hSpin, UDM_SETPOS32, 0, 40);
    SetDlgItemTextW(hDlg, IDC_CONTROLS_NUMBER, L"");
    // UDM_SETPOS32 returns the previous position, so this shows whether it reports the stored 40
    // or something read from the empty buddy.
    SayNum("updown UDM_SETPOS32 60 over an empty buddy returns %ld",
           (long)SendMessageW(hSpin, UDM_SETPOS32, 0, 60), 0);
}

/* ---- classes ---- */

static LRESULT CALLBACK PlainProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

static ATOM Register(HINSTANCE hInstance, LPCWSTR pszName)
{
    WNDCLASSW wc;
    // Zeroing leaves style, icon, cursor, brush and menu empty; RegisterClassW returns 0 if the
    // class could not be made.
    memset(&wc, 0, sizeof(wc));
    wc.lpfnWndProc = PlainProc;
    wc.hInstance = hInstance;
    wc.lpszClassName = pszName;
    return RegisterClassW(&wc);
}

// Runs first in WinMain, before InitCommonControls and before any dialog exists; "#32770" is the
// dialog class' name.
static void CheckClassesFirst()
{
    /* before this program made any dialog */
    WNDCLASSW wc;
    SayNum("dialog class before the first dialog %ld", (long)(GetClassInfoW(NULL, L"#32770", &wc) != 0), 0);
    SayNum("edit class %ld, button class %ld", (long)(GetClassInfoW(NULL, L"Edit", &wc) != 0),
           (long)(GetClassInfoW(NULL, L"BUTTON", &wc) != 0));
}

static void CheckClasses(HINSTANCE hInstance)
{
    // Each call that prints GetLastError is preceded by SetLastError(0), so the printed code is
    // that call's own.
    SetLastError(0);
    ATOM aLone = Register(hInstance, L"W32ControlsLone");
    SayNum("RegisterClass gives an atom %ld", (long)(aLone != 0), 0);
    // An atom cast to a pointer with a zero high part stands for the class' name, for
    // CreateWindowExW and FindWindowW alike.
    HWND hByAtom = CreateWindowExW(0, (LPCWSTR)(ULONG_PTR)aLone, L"by atom", WS_POPUP, 0, 0, 10, 10, NULL, NULL, hInstance, NULL);
    SayNum("CreateWindowEx by the class' atom %ld, FindWindow by it %ld", (long)(hByAtom != NULL),
           (long)(hByAtom && FindWindowW((LPCWSTR)(ULONG_PTR)aLone, NULL) == hByAtom));
    DestroyWindow(hByAtom);
    SetLastError(0);
    // The same name in other letters shows whether class names ignore case; the atom and error
    // print as they come.
    ATOM aAgain = Register(hInstance, L"W32CONTROLSLONE");
    SayNum("RegisterClass again in other case %ld error %ld", (long)aAgain, (long)GetLastError());
    HWND hLone = CreateWindowExW(0, L"W32ControlsLone", L"lone", WS_POPUP, 0, 0, 10, 10, NULL, NULL, hInstance, NULL);
    SetLastError(0);
    // hLone still uses the class here, so this shows whether UnregisterClass refuses it.
    BOOL bGone = UnregisterClassW(L"W32ControlsLone", hInstance);
    SayNum("UnregisterClass while a window has it %ld error %ld", (long)bGone, (long)GetLastError());
    DestroyWindow(hLone);
    SetLastError(0);
    // The lowercase name tries case again, this time for unregistering.
    bGone = UnregisterClassW(L"w32controlslone", hInstance);
    SayNum("UnregisterClass once it has none %ld error %ld", (long)bGone, (long)GetLastError());
    SetLastError(0);
    bGone = UnregisterClassW(L"W32ControlsLone", hInstance);
    SayNum("UnregisterClass again %ld error %ld", (long)bGone, (long)GetLastError());
    SetLastError(0);
    hLone = CreateWindowExW(0, L"W32ControlsLone", L"lone", WS_POPUP, 0, 0, 10, 10, NULL, NULL, hInstance, NULL);
    SayNum("CreateWindowEx of the unregistered class %ld", (long)(hLone != NULL), 0);
    SetLastError(0);
    // A NULL instance with the name of a system class; the next line shows whether the class
    // survives the attempt.
    bGone = UnregisterClassW(L"Edit", NULL);
    SayNum("UnregisterClass of a system class %ld error %ld", (long)bGone, (long)GetLastError());
    WNDCLASSW wc;
    SayNum("the system class is still there %ld", (long)(GetClassInfoW(NULL, L"EDIT", &wc) != 0), 0);
}

/* ---- finding windows and walking their lists ---- */

static void CheckFindWindow(HWND hTop, HWND hSecond, HWND hDlg)
{
    // FindWindow searches only top-level windows; these pairs try case in titles and class names,
    // both together, and the dialog by its title.
    SayNum("FindWindow title in other case %ld, class in other case %ld",
           (long)(FindWindowW(NULL, L"W32CONTROLS top") == hTop), (long)(FindWindowW(L"w32controlssecond", NULL) == hSecond));
    SayNum("FindWindow class and title %ld, hidden dialog by title %ld",
           (long)(FindWindowW(L"W32ControlsTop", L"w32controls TOP") == hTop),
           (long)(FindWindowW(NULL, L"controls probe") == hDlg));
    // Reports whether a child's title or a bare prefix of a top-level title matches anything.
    SayNum("FindWindow a child's title %ld, a title's prefix %ld", (long)(FindWindowW(NULL, L"Probe label") != NULL),
           (long)(FindWindowW(NULL, L"W32Controls") != NULL));
}

static void CheckGetWindow(HWND hTop, HWND hSecond, HWND hOwned, HWND hDlg)
{
    // Any top-level window's GW_HWNDFIRST and GW_HWNDLAST should name the ends of the same
    // top-level list, which the next lines check from two windows.
    HWND hFirst = GetWindow(hTop, GW_HWNDFIRST), hLast = GetWindow(hTop, GW_HWNDLAST);
    SayNum("GW_HWNDFIRST of a top-level window: top-level %ld, nothing before it %ld",
           (long)(hFirst && !(GetWindowLongW(hFirst, GWL_STYLE) & WS_CHILD)), (long)(hFirst && !GetWindow(hFirst, GW_HWNDPREV)));
    SayNum("GW_HWNDLAST of a top-level window: top-level %ld, nothing after it %ld",
           (long)(hLast && !(GetWindowLongW(hLast, GWL_STYLE) & WS_CHILD)), (long)(hLast && !GetWindow(hLast, GW_HWNDNEXT)));
    SayNum("GW_HWNDFIRST the same from another top-level window %ld, GW_HWNDLAST %ld",
           (long)(GetWindow(hSecond, GW_HWNDFIRST) == hFirst), (long)(GetWindow(hSecond, GW_HWNDLAST) == hLast));
    /* shown after it, the second window lies above the first (and its owned window above it) */
    SayNum("GW_HWNDNEXT of the second window is the first %ld, GW_HWNDPREV back %ld",
           (long)(GetWindow(hSecond, GW_HWNDNEXT) == hTop), (long)(GetWindow(hTop, GW_HWNDPREV) == hSecond));
    // hOwned was made with hSecond as its owner in WinMain, while hTop has none.
    SayNum("GW_OWNER of the owned window %ld, of an unowned one %ld", (long)(GetWindow(hOwned, GW_OWNER) == hSecond),
           (long)(GetWindow(hTop, GW_OWNER) == NULL));
    HWND hText = GetDlgItem(hDlg, IDC_CONTROLS_TEXT), hLabel = GetDlgItem(hDlg, IDC_CONTROLS_LABEL);
    WCHAR szClass[64];
    GetClassNameW(hText, szClass, 64);
    SayWide("GetClassName of an edit", szClass);
    GetClassNameW(hLabel, szClass, 64);
    SayWide("GetClassName of a static", szClass);
    GetClassNameW(hDlg, szClass, 64);
    SayWide("GetClassName of a dialog", szClass);
    // The control order these lines check is the dialog's child list: the text edit first and the
    // label last.
    SayNum("GW_CHILD is the first control %ld, GW_HWNDFIRST of a control %ld", (long)(GetWindow(hDlg, GW_CHILD) == hText),
           (long)(GetWindow(hLabel, GW_HWNDFIRST) == hText));
    SayNum("GW_HWNDLAST of a control is the last %ld, GW_HWNDNEXT after it %ld", (long)(GetWindow(hText, GW_HWNDLAST) == hLabel),
           (long)(GetWindow(hLabel, GW_HWNDNEXT) == NULL));
    SayNum("GW_HWNDPREV of the first control %ld, GW_CHILD of a control %ld", (long)(GetWindow(hText, GW_HWNDPREV) == NULL),
           (long)(GetWindow(hText, GW_CHILD) == NULL));
}

/* ---- the queue's filters ---- */

static void Drain()
{
    // Like Pump but without TranslateMessage, and a WM_QUIT is taken without being dispatched, so
    // it empties the queue between steps and no leftover shows up in the next one.
    MSG msg;
    while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE))
        if (msg.message != WM_QUIT)
            DispatchMessageW(&msg);
}

static void CheckQueue(HWND hTop, HWND hDlg)
{
    MSG msg;
    Drain();

    // WM_QUIT lies outside WM_USER..WM_USER+10, so the line shows whether a pending quit passes a
    // range filter; zeroing msg first makes "nothing written" read as message 0.
    PostQuitMessage(3);
    memset(&msg, 0, sizeof(msg));
    BOOL bGot = PeekMessageW(&msg, NULL, WM_USER, WM_USER + 10, PM_REMOVE);
    SayNum("PeekMessage of WM_USER..WM_USER+10 after PostQuitMessage(3): got %ld, WM_QUIT %ld", (long)bGot,
           (long)(msg.message == WM_QUIT && msg.wParam == 3));
    Drain();

    PostQuitMessage(4);
    memset(&msg, 0, sizeof(msg));
    bGot = PeekMessageW(&msg, hTop, WM_USER, WM_USER, PM_NOREMOVE);
    SayNum("PeekMessage of one window and one message after PostQuitMessage(4): got %ld, WM_QUIT %ld", (long)bGot,
           (long)(msg.message == WM_QUIT));
    // Only when the quit is reported is GetMessage called, since it would block otherwise; it
    // returns 0 when it takes WM_QUIT, and wParam holds the exit code 4.
    if (bGot) {
        /* it is there: GetMessage under the same filter takes it without waiting */
        BOOL bResult = GetMessageW(&msg, hTop, WM_USER, WM_USER);
        SayNum("GetMessage of one window and one message returns %ld, exit code %ld", (long)bResult, (long)msg.wParam);
    } else {
        Say("GetMessage of one window and one message would wait");
    }
    Drain();

    // Three posts of one message, told apart by wParam: 1 for the dialog's edit, 2 for hTop, 3 for
    // the thread with no window.
    PostMessageW(GetDlgItem(hDlg, IDC_CONTROLS_TEXT), WM_USER + 20, 1, 0);
    PostMessageW(hTop, WM_USER + 20, 2, 0);
    PostMessageW(NULL, WM_USER + 20, 3, 0);
    memset(&msg, 0, sizeof(msg));
    bGot = PeekMessageW(&msg, hDlg, 0, 0, PM_REMOVE);
    SayNum("PeekMessage of a dialog takes its control's message %ld (wParam %ld)", (long)bGot, (long)msg.wParam);
    bGot = PeekMessageW(&msg, hDlg, 0, 0, PM_REMOVE);
    SayNum("PeekMessage of a dialog then finds %ld", (long)bGot, 0);
    // A window filter of (HWND)-1 asks only for messages posted with no window, the wParam 3 post.
    bGot = PeekMessageW(&msg, (HWND)-1, 0, 0, PM_REMOVE);
    SayNum("PeekMessage of thread messages only %ld (wParam %ld)", (long)bGot, (long)msg.wParam);
    bGot = PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE);
    SayNum("PeekMessage of everything %ld (wParam %ld)", (long)bGot, (long)msg.wParam);
    Drain();

    // WM_USER+2..WM_USER+9 leaves out +1 and WM_APP, so only the wParam 5 post fits; afterwards
    // the oldest left in WM_USER..WM_USER+10 is the +1 post, wParam 1.
    PostMessageW(hTop, WM_USER + 1, 1, 0);
    PostMessageW(hTop, WM_USER + 5, 5, 0);
    PostMessageW(hTop, WM_APP, 9, 0);
    memset(&msg, 0, sizeof(msg));
    bGot = PeekMessageW(&msg, NULL, WM_USER + 2, WM_USER + 9, PM_REMOVE);
    SayNum("PeekMessage of WM_USER+2..WM_USER+9 takes %ld (wParam %ld)", (long)bGot, (long)msg.wParam);
    memset(&msg, 0, sizeof(msg));
    bGot = PeekMessageW(&msg, NULL, WM_USER, WM_USER + 10, PM_NOREMOVE);
    SayNum("PeekMessage PM_NOREMOVE takes %ld (wParam %ld)", (long)bGot, (long)msg.wParam);
    memset(&msg, 0, sizeof(msg));
    bGot = PeekMessageW(&msg, NULL, WM_USER, WM_USER + 10, PM_REMOVE);
    SayNum("then PM_REMOVE takes the same %ld (wParam %ld)", (long)bGot, (long)msg.wParam);
    Drain();

    PostMessageW(hTop, WM_USER + 3, 3, 0);
    PostMessageW(hTop, WM_USER + 1, 1, 0);
    PostMessageW(hTop, WM_USER + 7, 7, 0);
    memset(&msg, 0, sizeof(msg));
    // The range is given with its low end above its high end, to see which of the +3, +1 and +7
    // posts, if any, it takes.
    bGot = PeekMessageW(&msg, NULL, WM_USER + 5, WM_USER + 2, PM_REMOVE);
    SayNum("PeekMessage of WM_USER+5..WM_USER+2 takes %ld (wParam %ld)", (long)bGot, (long)msg.wParam);
    Drain();

    // UpdateWindow clears any pending paint before InvalidateRect makes one, so the two peeks see
    // exactly one WM_PAINT, which is never posted; ValidateRect clears it afterwards.
    UpdateWindow(hTop);
    InvalidateRect(hTop, NULL, FALSE);
    bGot = PeekMessageW(&msg, hTop, WM_USER, WM_USER + 10, PM_NOREMOVE);
    SayNum("PeekMessage of WM_USER..WM_USER+10 with a window to paint %ld", (long)bGot, 0);
    memset(&msg, 0, sizeof(msg));
    bGot = PeekMessageW(&msg, hTop, WM_PAINT, WM_PAINT, PM_NOREMOVE);
    SayNum("PeekMessage of WM_PAINT..WM_PAINT %ld, WM_PAINT %ld", (long)bGot, (long)(msg.message == WM_PAINT));
    ValidateRect(hTop, NULL);
    Drain();

    SetLastError(0);
    // A handle value not taken from any window here, so the line shows PostMessage's result and
    // error for a window that is not there.
    BOOL bPosted = PostMessageW((HWND)(INT_PTR)0x7FFF0001, WM_USER, 0, 0);
    SayNum("PostMessage to no window %ld error %ld", (long)bPosted, (long)GetLastError());
}

/* ---- DrawText ---- */

static void CheckDrawText(HWND hTop)
{
    HDC hdc = GetDC(hTop);
    TEXTMETRICW tm;
    GetTextMetricsW(hdc, &tm);
    // h is a line's height in the window's font; the rectangle used throughout is 190 wide and 100
    // high.
    long h = tm.tmHeight;
    SIZE size;
    GetTextExtentPoint32W(hdc, L"Ab", 2, &size);

    RECT rc = { 10, 20, 200, 120 };
    // A count of -1 means the string ends at its terminator.
    int n = DrawTextW(hdc, L"", -1, &rc, DT_CALCRECT);
    SayNum("DrawText \"\" DT_CALCRECT returns a line's height %ld, rect width 0 %ld", (long)(n == h),
           (long)(rc.right == rc.left));
    SayNum("DrawText \"\" DT_CALCRECT rect height %ld, left top kept %ld", (long)(rc.bottom - rc.top),
           (long)(rc.left == 10 && rc.top == 20));
    SetRect(&rc, 10, 20, 200, 120);
    n = DrawTextW(hdc, L"", -1, &rc, 0);
    SayNum("DrawText \"\" returns a line's height %ld, rect kept %ld", (long)(n == h), (long)(rc.right == 200 && rc.bottom == 120));
    SetRect(&rc, 10, 20, 200, 120);
    // A count of 0 with a nonempty string, set against the empty string above.
    n = DrawTextW(hdc, L"Ab", 0, &rc, DT_CALCRECT);
    SayNum("DrawText of 0 characters DT_CALCRECT returns a line's height %ld, width %ld", (long)(n == h),
           (long)(rc.right - rc.left));
    SetRect(&rc, 10, 20, 200, 120);
    n = DrawTextW(hdc, L"Ab", -1, &rc, DT_CALCRECT);
    SayNum("DrawText \"Ab\" DT_CALCRECT height %ld, width is its extent %ld", (long)(n == h && rc.bottom - rc.top == h),
           (long)(rc.right - rc.left == size.cx));
    SetRect(&rc, 10, 20, 200, 120);
    n = DrawTextW(hdc, L"Ab\ncd", -1, &rc, DT_CALCRECT);
    SayNum("DrawText two lines DT_CALCRECT two lines' height %ld, rect %ld", (long)(n == 2 * h),
           (long)(rc.bottom - rc.top == 2 * h));
    SetRect(&rc, 10, 20, 200, 120);
    n = DrawTextW(hdc, L"Ab\ncd", -1, &rc, DT_CALCRECT | DT_SINGLELINE);
    SayNum("DrawText two lines DT_SINGLELINE DT_CALCRECT one line's height %ld", (long)(n == h), 0);
    SetRect(&rc, 10, 20, 200, 120);
    n = DrawTextW(hdc, L"Ab", -1, &rc, DT_SINGLELINE | DT_VCENTER);
    // Centring a line of height h in 100 pixels puts its bottom (100 - h) / 2 + h below the top:
    // with h = 16, 42 + 16 = 58.
    SayNum("DrawText DT_VCENTER returns the text's bottom from the top %ld", (long)(n == (100 - h) / 2 + h), 0);
    SetRect(&rc, 10, 20, 200, 120);
    n = DrawTextW(hdc, L"Ab", -1, &rc, DT_SINGLELINE | DT_BOTTOM);
    SayNum("DrawText DT_BOTTOM returns the rectangle's height %ld", (long)(n == 100), 0);
    SetRect(&rc, 10, 20, 200, 120);
    n = DrawTextW(hdc, L"", -1, &rc, DT_SINGLELINE | DT_VCENTER);
    SayNum("DrawText \"\" DT_VCENTER returns a line's height %ld, the text's bottom from the top %ld", (long)(n == h),
           (long)(n == (100 - h) / 2 + h));
    SetRect(&rc, 10, 20, 200, 120);
    n = DrawTextW(hdc, L"", -1, &rc, DT_CALCRECT | DT_SINGLELINE);
    SayNum("DrawText \"\" DT_CALCRECT DT_SINGLELINE returns a line's height %ld, rect a line high %ld", (long)(n == h),
           (long)(rc.bottom - rc.top == h));
    ReleaseDC(hTop, hdc);
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int)
{
    // Must run before InitCommonControls and CreateDialogParamW, so its line reports the classes
    // as they are before either.
    CheckClassesFirst();
    InitCommonControls();
    Register(hInstance, L"W32ControlsTop");
    Register(hInstance, L"W32ControlsSecond");
    HWND hTop = CreateWindowExW(0, L"W32ControlsTop", L"W32Controls Top", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, NULL,
                                NULL, hInstance, NULL);
    // hSecond is made and shown after hTop, which is why CheckGetWindow expects it above hTop;
    // hOwned uses hTop's class but has hSecond as its owner.
    HWND hSecond = CreateWindowExW(0, L"W32ControlsSecond", L"W32Controls Second", WS_POPUP | WS_VISIBLE, 20, 120, 200,
                                   100, NULL, NULL, hInstance, NULL);
    HWND hOwned = CreateWindowExW(0, L"W32ControlsTop", L"W32Controls Owned", WS_POPUP | WS_VISIBLE, 40, 240, 100,
                                  50, hSecond, NULL, hInstance, NULL);
    // A modeless dialog: ControlsProc receives the edits' notifications through the messages Pump
    // and the checks deliver.
    HWND hDlg = CreateDialogParamW(hInstance, MAKEINTRESOURCEW(IDD_CONTROLS), NULL, ControlsProc, 0);
    if (!hTop || !hSecond || !hOwned || !hDlg) {
        Say("windows not made");
        return 1;
    }
    // Delivers what creating the windows queued before any notes are collected, so none of it
    // shows up in the first check.
    Pump();
    CheckEditNotifications(hDlg);
    CheckEditState(hDlg);
    CheckEditLimit(hDlg);
    CheckUpDown(hDlg);
    CheckFindWindow(hTop, hSecond, hDlg);
    CheckGetWindow(hTop, hSecond, hOwned, hDlg);
    CheckQueue(hTop, hDlg);
    CheckDrawText(hTop);
    // Runs after the other checks because it registers, unregisters and creates windows of its
    // own.
    CheckClasses(hInstance);
    DestroyWindow(hDlg);
    DestroyWindow(hOwned);
    DestroyWindow(hSecond);
    DestroyWindow(hTop);
    return 0;
}
