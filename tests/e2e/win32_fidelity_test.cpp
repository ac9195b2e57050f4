// Where the device once differed from Windows, checked on a booted device through the Win32 probe
// that the differential check against Wine runs too (tests/wine/w32probe.cpp, tools/wine-diff):
// the messages a dialog procedure sees, in order; EndDialog and the queue after a modal dialog;
// dialog units rounded as MulDiv; the up-down control; GetDlgItemInt; the common controls' classes.
// Then the controls' probe (tests/wine/w32controls.cpp): the edit control's notifications, selection,
// modified flag and limits; the up-down's position read from its buddy; classes; FindWindow and
// GetWindow; the queue's filters; DrawText.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "device_fixture.h"

namespace ce::test {
namespace {

std::vector<std::string> probe_output(const std::string &name = "w32probe") {
    Device device;
    std::filesystem::path probe = Device::program_file("regwriter").parent_path().parent_path() / "wine" / (name + ".exe");
    CommandResult r = run_command({probe.string()}, device.env());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

const std::vector<std::string> &output() {
    static const std::vector<std::string> lines = probe_output();
    return lines;
}

// The lines from the one equal to `first` up to the one equal to `last`, both included.
std::vector<std::string> span(const std::string &first, const std::string &last) {
    const auto &lines = output();
    auto begin = std::find(lines.begin(), lines.end(), first);
    auto end = begin == lines.end() ? lines.end() : std::find(begin, lines.end(), last);
    if (end != lines.end()) ++end;
    return {begin, end};
}

std::string joined(const std::vector<std::string> &lines) {
    std::string text;
    for (const auto &line : lines) text += line + "\n";
    return text;
}

void expect_lines(const std::vector<std::string> &expected, const std::vector<std::string> &lines = output()) {
    for (const auto &line : expected)
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end())
            << "expected the line \"" << line << "\" in:\n"
            << joined(lines);
}

const std::vector<std::string> &controls_output() {
    static const std::vector<std::string> lines = probe_output("w32controls");
    return lines;
}

TEST(Win32Fidelity, DialogProcedureSeesWindowsMessagesInWindowsOrder) {
    // a run of one message is one line; the probe paints the dialog and each control once more
    // after it was shown, then ends the dialog
    const std::vector<std::string> expected = {
        "msg WM_SETFONT",           // the template's font, before the controls and WM_INITDIALOG
        "msg WM_INITDIALOG",
        "msg WM_NCACTIVATE",        // the focus goes to the first control: the dialog is activated,
        "msg WM_ACTIVATE",
        "msg WM_COMMAND",           // and the edit tells of its focus (EN_SETFOCUS)
        "msg WM_SHOWWINDOW",        // the template is WS_VISIBLE
        "msg WM_WINDOWPOSCHANGING",
        "msg WM_CTLCOLORDLG",       // its background erased as it shows
        "msg WM_WINDOWPOSCHANGED",
        "msg WM_CTLCOLORDLG",       // painting: the dialog, then its controls with it (UpdateWindow),
        "msg WM_CTLCOLORSTATIC",
        "msg WM_CTLCOLOREDIT",
        "msg WM_CTLCOLORBTN",
        "msg WM_CTLCOLORSTATIC",    // then each control once more on its own
        "msg WM_CTLCOLOREDIT",
        "msg WM_CTLCOLORBTN",
        "msg (painted)",
    };
    EXPECT_EQ(joined(span("msg WM_SETFONT", "msg (painted)")), joined(expected));
}

TEST(Win32Fidelity, EndDialogHidesAtOnceAndLeavesTheQueueEmpty) {
    const std::vector<std::string> expected = {
        "msg WM_COMMAND",           // the edit loses the focus to the dialog (EN_KILLFOCUS),
        "msg WM_SETFOCUS",
        "msg WM_WINDOWPOSCHANGING", // which is hidden,
        "msg WM_WINDOWPOSCHANGED",
        "msg WM_NCACTIVATE",        // then deactivated
        "msg WM_ACTIVATE",
        "msg WM_KILLFOCUS",
        "EndDialog: still visible 0, still a window 1",
    };
    auto lines = span("SetDlgItemInt -5 signed \"-5\"", "EndDialog: still visible 0, still a window 1");
    if (!lines.empty()) lines.erase(lines.begin());
    EXPECT_EQ(joined(lines), joined(expected));
    expect_lines({"msg WM_DESTROY", "DialogBoxParamW result 77", "queue after the modal dialog: 0 left"});
}

TEST(Win32Fidelity, DialogUnitsAreRoundedAsMulDiv) {
    expect_lines({
        "units MapDialogRect left 1 top 1",
        "units MapDialogRect right 1 bottom 1 (1 = rounded as MulDiv)",
        "units label x 1 y 1",
        "units label cx 1 cy 1",
        "units dialog client cx 1 cy 1",
    });
}

TEST(Win32Fidelity, UpDownCountsAnEmptyBuddyAsZeroAndReportsEveryStep) {
    expect_lines({
        "updown buddy after UDM_SETPOS 7 \"7\"",
        "updown empty buddy, up arrow key: buddy \"1\"",
        "updown WM_VSCROLL sent 1",
        "updown at the top, up arrow key: buddy \"100\"",
        "updown at the top: WM_VSCROLL sent 1, position 100",
        "updown UDM_SETPOS 250 in 0..100 gives 100",
        // UDS_ALIGNRIGHT: a scroll bar's width at the buddy's right edge, the buddy narrowed
        "updown width is SM_CXVSCROLL 1, right edge at the buddy's old right 1",
        "updown buddy narrowed to the updown's left 1, same height 1",
    });
}

TEST(Win32Fidelity, GetDlgItemIntSkipsBlanksAndStopsAtTheFirstNonDigit) {
    // value and whether it was translated, unsigned then signed
    expect_lines({
        "GetDlgItemInt unsigned 12 1, signed 12 1 for \"12abc\"",
        "GetDlgItemInt unsigned 5 1, signed 5 1 for \" 5\"",
        "GetDlgItemInt unsigned 42 1, signed 42 1 for \"  42  \"",
        "GetDlgItemInt unsigned 0 0, signed 0 0 for \"\"",
        "GetDlgItemInt unsigned 0 0, signed 0 0 for \"abc\"",
        "GetDlgItemInt unsigned 0 0, signed -7 1 for \"-7\"",  // a minus sign only when signed
        "GetDlgItemInt unsigned 8 1, signed 8 1 for \"+8\"",
        "GetDlgItemInt unsigned 4294967295 1, signed 0 0 for \"4294967295\"",
        "GetDlgItemInt unsigned 0 0, signed 0 0 for \"4294967296\"",
        "GetDlgItemInt unsigned 2147483648 1, signed 0 0 for \"2147483648\"",
    });
}

TEST(Win32Fidelity, CommonControlClassesComeWithInitCommonControls) {
    expect_lines({
        "up-down class before InitCommonControlsEx 0",
        "InitCommonControlsEx of NULL 0",
        "InitCommonControlsEx 1",
        "up-down class registered 1",
    });
}

TEST(Win32Fidelity, EditTellsItsParentOfEachChangeBeforeAndAfterShowingIt) {
    // the notifications each change gives, in order, and the text it leaves
    expect_lines(
        {
            "edit SetWindowText: [text:EN_UPDATE text:EN_CHANGE] -> \"hello\"",
            "edit SetDlgItemText: [text:EN_UPDATE text:EN_CHANGE] -> \"world\"",
            "edit SetDlgItemText the same text: [text:EN_UPDATE text:EN_CHANGE] -> \"world\"",
            "edit SetDlgItemInt: [number:EN_UPDATE number:EN_CHANGE] -> \"42\"",
            "edit typed at the end: [text:EN_UPDATE text:EN_CHANGE] -> \"world!\"",
            "edit Home, typed: [text:EN_UPDATE text:EN_CHANGE] -> \"<world!\"",
            "edit Delete: [text:EN_UPDATE text:EN_CHANGE] -> \"<orld!\"",
            "edit Backspace: [text:EN_UPDATE text:EN_CHANGE] -> \"orld!\"",
            "edit Home, Backspace at the start: [] -> \"orld!\"",  // nothing to take: no change
            "edit EM_REPLACESEL: [text:EN_UPDATE text:EN_CHANGE] -> \"Wrld\"",
            "edit EM_SETSEL: [] -> \"Wrld\"",
            // the letter and the signs are refused without a word
            "edit ES_NUMBER typed 1a-2.: [number:EN_UPDATE number:EN_CHANGE number:EN_UPDATE number:EN_CHANGE] -> \"12\"",
        },
        controls_output());
}

TEST(Win32Fidelity, EditKeepsItsSelectionModifiedFlagAndLimitAsTheDeviceDoes) {
    expect_lines(
        {
            // selections as start * 1000 + end
            "edit after WM_SETTEXT: selection 0, modified 0",
            "edit EM_SETSEL 4 2: selection 2004",
            "edit EM_SETSEL 0 -1: selection 6",
            "edit EM_SETSEL -1 after 3 3: selection 3003",
            "edit EM_SETSEL 10 20 past the end: selection 6006",
            "edit typed: selection 2002, modified 1",
            "edit EM_SETMODIFY FALSE: modified 0",
            "edit EM_SETMODIFY TRUE: modified 1",
            "edit EM_REPLACESEL: modified 1, length 8",
            "edit WM_SETTEXT clears modified 1, WM_GETTEXTLENGTH 5",
            // a single-line edit of the device: 30,000 characters at first, 0x7FFE at most
            "edit default limit 30000",
            "edit EM_LIMITTEXT 0 gives 32766",
            "edit EM_LIMITTEXT 0x7FFFFFFF gives 32766",
            "edit EM_LIMITTEXT 4 gives 4",
            // each character refused at the limit is reported, then counted as a change
            "edit typed abcdef past a limit of 4: [text:EN_UPDATE text:EN_CHANGE text:EN_UPDATE text:EN_CHANGE "
            "text:EN_UPDATE text:EN_CHANGE text:EN_UPDATE text:EN_CHANGE text:EN_MAXTEXT text:EN_UPDATE text:EN_CHANGE "
            "text:EN_MAXTEXT text:EN_UPDATE text:EN_CHANGE] -> \"abcd\"",
            "edit typed over a selection at the limit: [text:EN_UPDATE text:EN_CHANGE] -> \"aQd\"",
            "edit EM_REPLACESEL past the limit: [text:EN_MAXTEXT text:EN_UPDATE text:EN_CHANGE] -> \"axQd\"",
            // the limit holds the user back, not the program
            "edit WM_SETTEXT past the limit: [text:EN_UPDATE text:EN_CHANGE] -> \"longer than four\"",
            "edit typed into a text already past the limit: [text:EN_MAXTEXT text:EN_UPDATE text:EN_CHANGE] -> "
            "\"longer than four\"",
            "edit Backspace in a text past the limit: [text:EN_UPDATE text:EN_CHANGE] -> \"longer than fou\"",
        },
        controls_output());
}

TEST(Win32Fidelity, UpDownReadsAnEmptyBuddyAsZeroAndAnythingElseButANumberAsAnError) {
    expect_lines(
        {
            "updown at 40, UDM_GETPOS 0 error 0, UDM_GETPOS32 0 error 0, buddy \"\"",
            "updown at 40, UDM_GETPOS 7 error 0, UDM_GETPOS32 7 error 0, buddy \"7\"",
            "updown at 40, UDM_GETPOS 40 error 1, UDM_GETPOS32 40 error 1, buddy \" 8 \"",
            "updown at 40, UDM_GETPOS 40 error 1, UDM_GETPOS32 40 error 1, buddy \"abc\"",
            "updown at 40, UDM_GETPOS 40 error 1, UDM_GETPOS32 40 error 1, buddy \"12x\"",
            "updown at 40, UDM_GETPOS 40 error 1, UDM_GETPOS32 40 error 1, buddy \"3000\"",
            "updown at 40, UDM_GETPOS 40 error 1, UDM_GETPOS32 40 error 1, buddy \"-5\"",
            "updown at 40, UDM_GETPOS 1500 error 0, UDM_GETPOS32 1500 error 0, buddy \"1,500\"",
            "updown UDM_SETPOS32 60 over an empty buddy returns 40",
        },
        controls_output());
}

TEST(Win32Fidelity, WindowsAreFoundWithoutRegardToCaseAndListedInZOrder) {
    expect_lines(
        {
            "FindWindow title in other case 1, class in other case 1",
            "FindWindow class and title 1, hidden dialog by title 1",
            "FindWindow a child's title 0, a title's prefix 0",
            "GW_HWNDFIRST of a top-level window: top-level 1, nothing before it 1",
            "GW_HWNDLAST of a top-level window: top-level 1, nothing after it 1",
            "GW_HWNDFIRST the same from another top-level window 1, GW_HWNDLAST 1",
            "GW_HWNDNEXT of the second window is the first 1, GW_HWNDPREV back 1",
            "GW_OWNER of the owned window 1, of an unowned one 1",
            // the device's predefined classes are named in capitals
            "GetClassName of an edit \"EDIT\"",
            "GetClassName of a static \"STATIC\"",
            "GetClassName of a dialog \"#32770\"",
            "GW_CHILD is the first control 1, GW_HWNDFIRST of a control 1",
            "GW_HWNDLAST of a control is the last 1, GW_HWNDNEXT after it 1",
            "GW_HWNDPREV of the first control 1, GW_CHILD of a control 1",
        },
        controls_output());
}

TEST(Win32Fidelity, ClassesExistAsOnWindowsAndStayWhileTheyHaveWindows) {
    expect_lines(
        {
            "dialog class before the first dialog 1",
            "edit class 1, button class 1",
            "RegisterClass gives an atom 1",
            "CreateWindowEx by the class' atom 1, FindWindow by it 1",
            "RegisterClass again in other case 0 error 1410",  // ERROR_CLASS_ALREADY_EXISTS
            "UnregisterClass while a window has it 0 error 1412",  // ERROR_CLASS_HAS_WINDOWS
            "UnregisterClass once it has none 1 error 0",
            "UnregisterClass again 0 error 1411",  // ERROR_CLASS_DOES_NOT_EXIST
            "CreateWindowEx of the unregistered class 0",
            "UnregisterClass of a system class 0 error 1412",
            "the system class is still there 1",
        },
        controls_output());
}

TEST(Win32Fidelity, QuitPassesEveryFilterAndAWindowFilterTakesItsChildren) {
    expect_lines(
        {
            "PeekMessage of WM_USER..WM_USER+10 after PostQuitMessage(3): got 1, WM_QUIT 1",
            "PeekMessage of one window and one message after PostQuitMessage(4): got 1, WM_QUIT 1",
            "GetMessage of one window and one message returns 0, exit code 4",
            "PeekMessage of a dialog takes its control's message 1 (wParam 1)",
            "PeekMessage of a dialog then finds 0",
            "PeekMessage of thread messages only 1 (wParam 3)",
            "PeekMessage of everything 1 (wParam 2)",
            "PeekMessage of WM_USER+2..WM_USER+9 takes 1 (wParam 5)",
            "PeekMessage PM_NOREMOVE takes 1 (wParam 1)",
            "PeekMessage of WM_USER+5..WM_USER+2 takes 0 (wParam 0)",  // a range upside down takes nothing
            "then PM_REMOVE takes the same 1 (wParam 1)",
            "PeekMessage of WM_USER..WM_USER+10 with a window to paint 0",
            "PeekMessage of WM_PAINT..WM_PAINT 1, WM_PAINT 1",
            "PostMessage to no window 0 error 1400",
        },
        controls_output());
}

TEST(Win32Fidelity, DrawTextOfNothingIsStillALineHigh) {
    expect_lines(
        {
            "DrawText \"\" DT_CALCRECT returns a line's height 1, rect width 0 1",
            "DrawText \"\" DT_CALCRECT rect height 0, left top kept 1",
            "DrawText \"\" returns a line's height 1, rect kept 1",
            "DrawText of 0 characters DT_CALCRECT returns a line's height 1, width 190",
            "DrawText \"Ab\" DT_CALCRECT height 1, width is its extent 1",
            "DrawText two lines DT_CALCRECT two lines' height 1, rect 1",
            "DrawText two lines DT_SINGLELINE DT_CALCRECT one line's height 1",
            "DrawText DT_VCENTER returns the text's bottom from the top 1",
            "DrawText DT_BOTTOM returns the rectangle's height 1",
            "DrawText \"\" DT_VCENTER returns a line's height 1, the text's bottom from the top 0",
            "DrawText \"\" DT_CALCRECT DT_SINGLELINE returns a line's height 1, rect a line high 1",
        },
        controls_output());
}

}  // namespace
}  // namespace ce::test
