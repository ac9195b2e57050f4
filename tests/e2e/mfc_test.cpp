// The class library on a booted device, driven as a person would: data exchange and the
// framework's messages, OK and Cancel through the base map, CenterWindow, a window's MessageBox
// with the application's name, and a quit posted while the dialog opens.
#include <gtest/gtest.h>

#include <regex>

#include "device_fixture.h"

namespace ce::test {
namespace {

// The dialog's caption, used both to wait for the dialog and to find it in the window listing.
const std::string kTitle = "MFC 探针";
const std::string kAppName = "mfcprobe";  // the program file's name without extension

// A window rectangle in screen pixels; left all zero when no window has the title.
struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// A missing window gives a zero box, so the centring checks fail with the listing printed rather
// than the test crashing on a null pointer.
Box rect_of_window(const nlohmann::json &windows, const std::string &title) {
    const nlohmann::json *w = find_window(windows, title);
    if (!w) return {};
    const nlohmann::json &r = (*w)["rect"];
    return {r["left"], r["top"], r["right"], r["bottom"]};
}

// Starts mfcprobe on the host with the device's environment and waits for its dialog; the
// constructor only EXPECTs, so a dialog that never appears fails the test without stopping it.
struct Probe {
    Device &device;
    HostProcess process;
    explicit Probe(Device &d) : device(d), process({Device::program_file("mfcprobe").string()}, d.env()) {
        CommandResult r = d.cedev({"wait", "--window", kTitle});
        EXPECT_EQ(r.exit_code, 0) << r.err << process.poll_output();
    }
    // args must not be empty: its first word names the failed command in the message.
    void step(const std::vector<std::string> &args) {
        CommandResult r = device.cedev(args);
        EXPECT_EQ(r.exit_code, 0) << args[0] << ": " << r.err;
    }
    // The message box of the application that the last step brought up: its texts, then closed.
    std::string box_texts() {
        CommandResult r = device.cedev({"wait", "--window", kAppName});
        EXPECT_EQ(r.exit_code, 0) << "no box captioned " << kAppName << ": " << r.err << process.poll_output();
        // Joins the STATIC and BUTTON texts of each window read with " | ", e.g. "Please enter an
        // integer. | OK".
        std::string texts;
        for (const nlohmann::json &w : device.windows()) {
            if (w["text"] == kTitle) break;  // the box is above the dialog
            for (const nlohmann::json &c : w["children"]) {
                if (c["class"] != "STATIC" && c["class"] != "BUTTON") continue;
                if (!texts.empty()) texts += " | ";
                texts += c["text"].get<std::string>();
            }
        }
        // ENTER presses the box's default button; waiting for the box to go makes the next step
        // reach the dialog again.
        step({"key", "ENTER"});
        EXPECT_EQ(device.cedev({"wait", "--gone", kAppName}).exit_code, 0);
        return texts;
    }
    // Waits for the program to exit and reduces its printed "result N" and "delay M" lines to one
    // string, e.g. "result 1 delay 42"; without them the whole output is returned after "none: "
    // so the failure shows it.
    std::string ending() {
        process.wait();
        std::smatch m;
        std::string out = process.out();
        if (!std::regex_search(out, m, std::regex("result (-?\\d+)\ndelay (-?\\d+)"))) return "none: " + out;
        return "result " + m[1].str() + " delay " + m[2].str();
    }
};

TEST(Mfc, OpeningExchangesTowardsTheControlsAndCentres) {
    Device device;
    Probe probe(device);
    const nlohmann::json windows = device.windows();
    const std::string json = windows.dump();
    Box box = rect_of_window(windows, kTitle);
    // The centre is the mean of the edges, with one pixel of slack for an odd width.
    EXPECT_NEAR((box.left + box.right) / 2.0, 400, 1.0) << "no owner: centred on the 800 x 480 screen\n" << json;
    EXPECT_NEAR((box.top + box.bottom) / 2.0, 240, 1.0) << json;
    const nlohmann::json *dialog = find_window(windows, kTitle);
    ASSERT_TRUE(dialog) << json;
    bool edit_shows_zero = false;
    // Edit 1006 showing "0" means the opening exchange wrote the member's value into the control.
    for (const nlohmann::json &c : (*dialog)["children"])
        edit_shows_zero |= c["id"] == 1006 && c["class"] == "EDIT" && c["text"] == "0";
    EXPECT_TRUE(edit_shows_zero) << json;
    // The line comes from the running program, so it is polled for rather than read once.
    EXPECT_TRUE(wait_until([&] { return probe.process.poll_output().find("bound 1\n") != std::string::npos; }))
        << "GetDlgItem gives the object DDX_Control bound: " << probe.process.out();
    probe.step({"key", "ESC"});
    // Result 2 is IDCANCEL, and the delay stays 0 because Cancel makes no exchange.
    EXPECT_EQ(probe.ending(), "result 2 delay 0");
}

TEST(Mfc, SavingExchangeShowsTheFrameworksMessagesUntilTheTextFits) {
    Device device;
    Probe probe(device);
    // Each typed text fails the saving exchange: "abc" is not a number, 4294967296 is 2^32 and
    // does not fit in 32 bits, and 101 is past the range 0 to 100.
    struct Attempt {
        std::string typed;
        std::string box;
    } attempts[] = {
        {"abc", "Please enter an integer. | OK"},
        {"4294967296", "Please enter an integer. | OK"},
        {"101", "Please enter an integer between 0 and 100. | OK"},
    };
    for (const Attempt &a : attempts) {
        // the failed exchange gave the focus back to the edit with its text selected: typing replaces it
        probe.step({"type", a.typed});
        probe.step({"key", "ENTER"});
        EXPECT_EQ(probe.box_texts(), a.box) << a.typed;
    }
    // 42 passes, so the dialog ends with IDOK (1) and the delay 42.
    probe.step({"type", "42"});
    probe.step({"key", "ENTER"});
    EXPECT_EQ(probe.ending(), "result 1 delay 42");
}

TEST(Mfc, CaptionOkAndCancelReachTheBaseHandlers) {
    Device device;
    {
        Probe probe(device);
        probe.step({"type", "9"});
        Box box = rect_of_window(device.windows(), kTitle);
        // Clicks in the caption 12 pixels below the top, left of the close box, which the next run
        // reaches at right - 12.
        probe.step({"click", std::to_string(box.right - 24 - 4 - 12), std::to_string(box.top + 12)});
        EXPECT_EQ(probe.ending(), "result 1 delay 9") << "the caption's OK box";
    }
    {
        Probe probe(device);
        probe.step({"type", "55"});
        Box box = rect_of_window(device.windows(), kTitle);
        probe.step({"click", std::to_string(box.right - 12), std::to_string(box.top + 12)});
        EXPECT_EQ(probe.ending(), "result 2 delay 0") << "the close box cancels without an exchange";
        // 61536 is SC_CLOSE's value, printed by the probe's handler.
        EXPECT_NE(probe.process.out().find("syscommand 61536\n"), std::string::npos)
            << "SC_CLOSE went through the map before its default handling: " << probe.process.out();
    }
}

TEST(Mfc, ButtonHandlerFromTheMessageMapShowsABoxWithTheApplicationsName) {
    Device device;
    Probe probe(device);
    probe.step({"type", "17"});
    probe.step({"key", "TAB"});
    probe.step({"type", "l"});
    EXPECT_EQ(probe.box_texts(), "Load: [17] 2 | OK");
    probe.step({"key", "ESC"});
    EXPECT_EQ(probe.ending(), "result 2 delay 0");
}

TEST(Mfc, QuitPostedWhileTheDialogOpensEndsTheProgram) {
    Device device;
    // The "quit" argument makes the probe post a quit while its dialog opens; the program must
    // still exit with 0, print a result and leave no dialog.
    HostProcess process({Device::program_file("mfcprobe").string(), "quit"}, device.env());
    EXPECT_EQ(process.wait(), 0) << process.out();
    EXPECT_NE(process.out().find("result "), std::string::npos) << "DoModal returned: " << process.out();
    EXPECT_EQ(find_window(device.windows(), kTitle), nullptr);
}

}  // namespace
}  // namespace ce::test
