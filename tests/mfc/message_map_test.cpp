// Message maps: a class's own entries, its bases' entries, and what no map handles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "afxwin.h"

namespace {

constexpr int IDC_LOAD = 1001;
constexpr int IDC_REFRESH = 1002;
// No map has an entry for this ID.
constexpr int IDC_UNMAPPED = 1003;
// A control's handle in a notification; never used as a window.
const LPARAM kFromControl = 0x1234;

// Records the handlers that ran; OK and Cancel are overridden but not mapped, so only the base
// map can reach them.
class CRecordingDlg : public CDialog {
public:
    // The dialog is never created here; only its maps are used.
    CRecordingDlg() : CDialog(102U) {}
    std::vector<std::string> calls;

    // Calls OnWndMsg directly, with no window behind the dialog, and passes no result pointer; the
    // return says whether any map entry handled the message.
    BOOL Route(UINT message, WPARAM wParam, LPARAM lParam = 0) { return OnWndMsg(message, wParam, lParam, nullptr); }

protected:
    void OnOK() override { calls.push_back("OnOK"); }
    void OnCancel() override { calls.push_back("OnCancel"); }
    afx_msg void OnLoad() { calls.push_back("OnLoad"); }
    afx_msg void OnRefresh() { calls.push_back("OnRefresh"); }
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam) {
        calls.push_back("OnSysCommand " + std::to_string(nID) + " " + std::to_string(lParam));
    }
    DECLARE_MESSAGE_MAP()
};

// ON_BN_CLICKED matches only the BN_CLICKED code from IDC_LOAD, while ON_COMMAND matches
// IDC_REFRESH with code 0 or 1. ON_WM_SYSCOMMAND passes wParam as nID and lParam unchanged.
BEGIN_MESSAGE_MAP(CRecordingDlg, CDialog)
    ON_WM_SYSCOMMAND()
    ON_BN_CLICKED(IDC_LOAD, OnLoad)
    ON_COMMAND(IDC_REFRESH, OnRefresh)
END_MESSAGE_MAP()

// A class below that maps IDOK to a handler of its own and IDC_LOAD to another.
class COwnOkDlg : public CRecordingDlg {
protected:
    afx_msg void OnOkCommand() { calls.push_back("OnOkCommand"); }
    afx_msg void OnOtherLoad() { calls.push_back("OnOtherLoad"); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(COwnOkDlg, CRecordingDlg)
    ON_COMMAND(IDOK, OnOkCommand)
    ON_BN_CLICKED(IDC_LOAD, OnOtherLoad)
END_MESSAGE_MAP()

// A class with an empty map of its own.
class CPlainDlg : public CRecordingDlg {
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPlainDlg, CRecordingDlg)
END_MESSAGE_MAP()

struct RouteCase {
    const char *name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    // TRUE when some map entry took the message.
    BOOL handled;
    // Handler names in the order they ran; empty when none ran.
    std::vector<std::string> calls;
};

void expect_routes(CRecordingDlg &dialog, const std::vector<RouteCase> &cases) {
    for (const RouteCase &c : cases) {
        // The same dialog serves every case, so the record is cleared and each case compares only
        // its own calls.
        dialog.calls.clear();
        EXPECT_EQ(dialog.Route(c.message, c.wParam, c.lParam), c.handled) << c.name;
        EXPECT_EQ(dialog.calls, c.calls) << c.name;
    }
}

TEST(MessageMapTest, RoutesThroughTheClassAndItsBases) {
    CRecordingDlg dialog;
    // SC_CLOSE is 61536 (0xF060), and lParam 0x00050007 prints as 327687, showing that both values
    // reach OnSysCommand unchanged.
    expect_routes(dialog, {
        {"button click", WM_COMMAND, MAKEWPARAM(IDC_LOAD, BN_CLICKED), kFromControl, TRUE, {"OnLoad"}},
        {"command", WM_COMMAND, MAKEWPARAM(IDC_REFRESH, 0), 0, TRUE, {"OnRefresh"}},
        {"accelerator code is a command", WM_COMMAND, MAKEWPARAM(IDC_REFRESH, 1), 0, TRUE, {"OnRefresh"}},
        {"other notification", WM_COMMAND, MAKEWPARAM(IDC_LOAD, EN_CHANGE), kFromControl, FALSE, {}},
        {"IDOK reaches the base map", WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), kFromControl, TRUE, {"OnOK"}},
        {"IDCANCEL reaches the base map", WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0, TRUE, {"OnCancel"}},
        {"unmapped command", WM_COMMAND, MAKEWPARAM(IDC_UNMAPPED, BN_CLICKED), kFromControl, FALSE, {}},
        {"system command", WM_SYSCOMMAND, SC_CLOSE, 0x00050007, TRUE, {"OnSysCommand 61536 327687"}},
        {"unmapped message", WM_TIMER, 1, 0, FALSE, {}},
    });
}

// Maps are searched from the most derived class upward and the first match wins. COwnOkDlg's IDOK
// and IDC_LOAD entries therefore hide those of CRecordingDlg and CDialog, while other IDs still
// resolve in the classes above.
TEST(MessageMapTest, ALowerClassEntryWinsOverTheBases) {
    COwnOkDlg dialog;
    expect_routes(dialog, {
        {"own IDOK", WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), kFromControl, TRUE, {"OnOkCommand"}},
        {"own IDC_LOAD", WM_COMMAND, MAKEWPARAM(IDC_LOAD, BN_CLICKED), kFromControl, TRUE, {"OnOtherLoad"}},
        {"IDC_REFRESH from the class above", WM_COMMAND, MAKEWPARAM(IDC_REFRESH, 0), 0, TRUE, {"OnRefresh"}},
        {"IDCANCEL from CDialog", WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0, TRUE, {"OnCancel"}},
        {"system command from the class above", WM_SYSCOMMAND, SC_CLOSE, 0, TRUE, {"OnSysCommand 61536 0"}},
    });
}

// An empty map adds nothing, so each lookup falls through to CRecordingDlg's map and then
// CDialog's.
TEST(MessageMapTest, AnEmptyMapPassesEverythingToItsBase) {
    CPlainDlg dialog;
    expect_routes(dialog, {
        {"IDC_LOAD", WM_COMMAND, MAKEWPARAM(IDC_LOAD, BN_CLICKED), kFromControl, TRUE, {"OnLoad"}},
        {"IDOK", WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), kFromControl, TRUE, {"OnOK"}},
    });
}

}  // namespace
