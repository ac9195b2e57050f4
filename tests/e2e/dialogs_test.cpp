// The dialog manager on a booted device: templates from a program's resources laid out in dialog
// units, the keyboard interface, the caption's buttons, modality, and MessageBoxW.
#include <gtest/gtest.h>

#include <regex>

#include "device_fixture.h"

namespace ce::test {
namespace {

// The host path of the dialog probe program; each Running below starts it with a mode argument.
std::string dlgprobe() { return Device::program_file("dlgprobe").string(); }

// The leading "\n" lets the first line match too, and the trailing "\n" makes only whole, finished
// lines match.
bool has_line(HostProcess &p, const std::string &line) {
    return ("\n" + p.poll_output()).find("\n" + line + "\n") != std::string::npos;
}

// All zeros when nothing matched, so a check such as right > left fails for a window that is not
// there.
struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The rectangle of the first window or control of the listing that has all the fields.
Box rect_of(const nlohmann::json &windows, const nlohmann::json &fields) {
    // Converts the four rect fields of one listing entry to ints.
    auto box = [](const nlohmann::json &o) {
        const nlohmann::json &r = o["rect"];
        return Box{r["left"], r["top"], r["right"], r["bottom"]};
    };
    if (!windows.is_array()) return {};
    // Looks at top-level windows and their direct children only, and returns the first match in
    // that order.
    for (const nlohmann::json &w : windows) {
        if (window_matches(&w, fields)) return box(w);
        for (const nlohmann::json &c : w["children"])
            if (window_matches(&c, fields)) return box(c);
    }
    return {};
}

// Starts the probe on the host. The constructor returns only after cedev wait has seen a window
// with the given title, so a test can read the window list at once.
struct Running {
    Device &device;
    HostProcess process;
    Running(Device &d, const std::string &args, const std::string &title)
        : device(d), process({dlgprobe(), args}, d.env()) {
        CommandResult r = d.cedev({"wait", "--window", title});
        EXPECT_EQ(r.exit_code, 0) << r.err << process.poll_output();
    }
    // Waits for the probe to exit and returns the number after "result ". Without one, it returns
    // "none: " plus the whole output, so a failed comparison shows what the probe printed.
    std::string result() {
        process.wait();
        std::smatch m;
        std::string out = process.out();
        return std::regex_search(out, m, std::regex("result (-?\\d+)")) ? m[1].str() : "none: " + out;
    }
};

TEST(Dialogs, SettingsTemplateIsLaidOutInDialogUnits) {
    Device device;
    Running dialog(device, "settings", "NRVTouch 设置");
    const nlohmann::json windows = device.windows();
    const std::string json = windows.dump();
    Box box = rect_of(windows, {{"text", "NRVTouch 设置"}});
    ASSERT_GT(box.right, box.left) << json;
    // the client area is 175 x 106 dialog units under a caption and a two-pixel frame
    double unit_x = (box.right - box.left - 4) / 175.0;
    struct Control {
        nlohmann::json key;
        int x, y, cx, cy;
    } controls[] = {
        {{{"id", 1009}, {"class", "STATIC"}, {"text", "右键延时(秒):"}}, 33, 41, 53, 9},
        {{{"id", 1002}, {"class", "BUTTON"}, {"text", "校准(&C)"}}, 134, 83, 35, 16},
    };
    for (const Control &c : controls) {
        Box r = rect_of(windows, c.key);
        // The client area starts 2 pixels in. With 2.0 pixels per unit, the STATIC at x = 33 must
        // start about 66 pixels from box.left + 2, give or take 2.
        EXPECT_NEAR(r.left - (box.left + 2), c.x * unit_x, 2.0) << c.key << "\n" << json;
        EXPECT_NEAR(r.right - r.left, c.cx * unit_x, 2.0) << c.key;
    }
    // The edit control 1006 holds the delay, which starts at "98".
    const nlohmann::json *edit = find_child(windows, "id", 1006);
    EXPECT_TRUE(edit && (*edit)["class"] == "EDIT" && (*edit)["text"] == "98") << json;
    EXPECT_TRUE(find_child(windows, "class", "msctls_updown32")) << json;
    EXPECT_TRUE(window_matches(find_window(windows, "NRVTouch 设置"), {{"foreground", true}})) << json;
    // Escape ends the dialog with IDCANCEL, so the probe reports 2.
    device.cedev({"key", "ESC"});
    EXPECT_EQ(dialog.result(), "2");
}

TEST(Dialogs, KeysAndCaptionButtonsEndTheDialog) {
    struct Case {
        const char *what;
        std::vector<std::vector<std::string>> steps;  // cedev commands; "CLOSE" and "OK" click the caption's boxes
        std::string result, delay;
    } cases[] = {
        {"Enter is IDOK", {{"key", "ENTER"}}, "1", "98"},
        {"Escape is IDCANCEL", {{"key", "ESC"}}, "2", "98"},
        {"typing replaces the selected number", {{"type", "7"}, {"key", "ENTER"}}, "1", "7"},
        {"letters do not go into a number", {{"type", "x"}, {"key", "ENTER"}}, "1", "98"},
        {"the upper arrow stops at 100", {{"UP"}, {"UP"}, {"UP"}, {"UP"}, {"key", "ENTER"}}, "1", "100"},
        {"the caption's OK is IDOK", {{"OK"}}, "1", "98"},
        {"the caption's close box is IDCANCEL", {{"CLOSE"}}, "2", "98"},
    };
    // Every case gets a new device and probe, because each case ends its dialog.
    for (const Case &c : cases) {
        Device device;
        Running dialog(device, "settings", "NRVTouch 设置");
        const nlohmann::json windows = device.windows();
        Box box = rect_of(windows, {{"text", "NRVTouch 设置"}});
        // The up-down control is found by its class and an empty text.
        Box spin = rect_of(windows, {{"class", "msctls_updown32"}, {"text", ""}});
        for (const auto &step : c.steps) {
            std::vector<std::string> args = step;
            // Clicks 2 pixels below the top of the up-down, in its upper half. From 98, four
            // clicks give 99, 100, 100, 100.
            if (step[0] == "UP") args = {"click", std::to_string((spin.left + spin.right) / 2), std::to_string(spin.top + 2)};
            if (step[0] == "CLOSE") args = {"click", std::to_string(box.right - 12), std::to_string(box.top + 12)};
            // Clicks at the same height as CLOSE, 28 pixels further left, on the caption's OK box.
            if (step[0] == "OK") args = {"click", std::to_string(box.right - 24 - 4 - 12), std::to_string(box.top + 12)};
            CommandResult r = device.cedev(args);
            EXPECT_EQ(r.exit_code, 0) << c.what << ": " << r.err;
        }
        EXPECT_EQ(dialog.result(), c.result) << c.what << ":\n" << dialog.process.out();
        // The probe also prints the delay it ended with. Cancelled or refused input leaves "98".
        EXPECT_NE(dialog.process.out().find("delay " + c.delay + "\n"), std::string::npos) << c.what << ":\n"
                                                                                           << dialog.process.out();
    }
}

TEST(Dialogs, TabMovesFocusAndMnemonicsPressButtons) {
    Device device;
    Running dialog(device, "settings", "NRVTouch 设置");
    // Tab moves the focus away from the edit, so the "c" that follows acts as the mnemonic of the
    // button "校准(&C)" (id 1002) instead of text.
    ASSERT_EQ(device.cedev({"key", "TAB"}).exit_code, 0);
    ASSERT_EQ(device.cedev({"type", "c"}).exit_code, 0);
    // The probe prints "command 1002 0" when that button is pressed; the line can come late, so it
    // is polled.
    EXPECT_TRUE(wait_until([&] { return has_line(dialog.process, "command 1002 0"); })) << dialog.process.poll_output();
    device.cedev({"key", "ESC"});
    EXPECT_EQ(dialog.result(), "2");
}

TEST(Dialogs, MessageTemplateOfTheCalibrationProgram) {
    Device device;
    Running dialog(device, "msg 鼠标指针可以准确跟随手指触点了吗?", "校准确认");
    const nlohmann::json windows = device.windows();
    const std::string json = windows.dump();
    Box box = rect_of(windows, {{"text", "校准确认"}});
    // This template's client area is 159 dialog units wide, with the same two-pixel frame as the
    // settings dialog.
    double unit_x = (box.right - box.left - 4) / 159.0;
    Box ok = rect_of(windows, {{"id", 1}, {"class", "BUTTON"}, {"text", "OK"}});
    Box cancel = rect_of(windows, {{"id", 2}, {"class", "BUTTON"}, {"text", "Cancel"}});
    Box text = rect_of(windows, {{"id", 1001}, {"class", "STATIC"}, {"text", "鼠标指针可以准确跟随手指触点了吗?"}});
    EXPECT_NEAR(ok.left - (box.left + 2), 33 * unit_x, 2.0) << json;
    EXPECT_NEAR(cancel.left - (box.left + 2), 94 * unit_x, 2.0) << json;
    EXPECT_NEAR(text.left - (box.left + 2), 10 * unit_x, 2.0) << json;
    // The centre is compared with 400, half of the 800-pixel-wide screen that the owner's rect in
    // the next test spans.
    EXPECT_NEAR((box.left + box.right) / 2.0, 400, 1.0) << "DS_CENTER centres on the screen";
    // Clicks the middle of Cancel, so the probe reports 2.
    device.cedev({"click", std::to_string((cancel.left + cancel.right) / 2), std::to_string((cancel.top + cancel.bottom) / 2)});
    EXPECT_EQ(dialog.result(), "2");
}

TEST(Dialogs, MessageBoxIsModalOverItsOwner) {
    Device device;
    Running dialog(device, "owned", "Box");
    // The click at 5,5 falls on the owner, which is disabled, so the probe must never print "owner
    // click".
    ASSERT_EQ(device.cedev({"click", "5", "5"}).exit_code, 0);
    const nlohmann::json windows = device.windows();
    EXPECT_TRUE(window_matches(find_window(windows, "Owner"), {{"rect", rect_json(0, 0, 800, 480)}, {"visible", true}, {"enabled", false}}))
        << "the owner is disabled while the box runs: " << windows.dump();
    device.cedev({"key", "ESC"});
    EXPECT_EQ(dialog.result(), "1") << "Escape on a box with only OK answers OK";
    EXPECT_EQ(dialog.process.out().find("owner click"), std::string::npos) << dialog.process.out();

    // A second device runs the plain box on its own. Its text spans two lines and is found by a
    // child text that holds the line break.
    Device second;
    Running box(second, "box", "提示");
    EXPECT_TRUE(find_child(second.windows(), "text", "第一行\n第二行"));
    second.cedev({"key", "ESC"});
    // Unlike the OK-only box above, Escape on this box answers 2.
    EXPECT_EQ(box.result(), "2");
}

}  // namespace
}  // namespace ce::test
