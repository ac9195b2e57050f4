// Where the device once differed from Windows, checked on a booted device through the Win32 probe
// that the differential check against Wine runs too (tests/wine/w32probe.cpp, tools/wine-diff):
// the messages a dialog procedure sees, in order; EndDialog and the queue after a modal dialog;
// dialog units rounded as MulDiv; the up-down control; GetDlgItemInt; the common controls' classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "device_fixture.h"

namespace ce::test {
namespace {

std::vector<std::string> probe_output() {
    Device device;
    std::filesystem::path probe = Device::program_file("regwriter").parent_path().parent_path() / "wine" / "w32probe.exe";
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

void expect_lines(const std::vector<std::string> &expected) {
    for (const auto &line : expected)
        EXPECT_NE(std::find(output().begin(), output().end(), line), output().end())
            << "expected the line \"" << line << "\" in:\n"
            << joined(output());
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

}  // namespace
}  // namespace ce::test
