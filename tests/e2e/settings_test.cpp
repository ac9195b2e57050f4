// The settings program NrvusbCpl on a booted device with the driver, driven as a person would:
// the delay through the edit, its up-down and OK or Cancel; the touch range from the registry;
// Calibrate. Checked by what the screen shows and by the requests the driver received.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "device_fixture.h"

namespace ce::test {
namespace {

const std::string kTitle = "NRVTouch 设置";
const std::string kApp = "NrvusbCpl";
const std::string kCalibTitle = "NORVO TOUCH CALIBRAY";
const std::string kRangeKey = "HKLM\\Drivers\\HID\\LoadClients\\58066_1\\Default\\Default\\nrvusb";
constexpr int kDelay = 1006, kSpin = 1008, kCalibrate = 1002, kRangeMin = 1003, kRangeMax = 1004, kRefresh = 1009;

// Little-endian hex of an RBNDELAY with the delay.
std::string rbndelay_hex(unsigned ms) {
    char hex[17];
    // Writes the four bytes of ms lowest first, then eight zero digits, giving 16 hex characters
    // plus the terminating NUL that the 17-byte buffer holds; for example, 1500 (0x5DC) becomes
    // "dc05000000000000".
    std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x00000000", ms & 0xFF, (ms >> 8) & 0xFF, (ms >> 16) & 0xFF, ms >> 24);
    return hex;
}

void set_driver_delay(const Device &device, unsigned ms) {
    // Sends the set request straight to NRV1: through cedev, before the dialog starts, so the
    // dialog's first read finds this value.
    CommandResult r = device.cedev({"ioctl", "NRV1:", "0xF2890", "--in", rbndelay_hex(ms)});
    ASSERT_EQ(r.exit_code, 0) << r.err;
}

// The delay requests a process sent, in order: "get", "set 1000".
std::string delay_requests(const Device &device, pid_t pid) {
    std::string out;
    for (const nlohmann::json &record : device.driver_log()) {
        // Keeps only IOControl records from the given process, so the test's own cedev requests to
        // the driver are left out of the list.
        if (record["entry"] != "IOControl" || record["pid"] != pid) continue;
        std::string request = "code " + record["code"].get<std::string>();
        if (record["code"] == hex32(0xF2850)) request = "get";
        if (record["code"] == hex32(0xF2890)) {
            std::string in = record["in"];
            // Rebuilds the value from the first four byte pairs in reverse order:
            // "e803000000000000" gives "000003e8", which is 1000. Input shorter than 8 characters
            // counts as 0.
            unsigned ms = in.size() >= 8 ? static_cast<unsigned>(std::stoul(in.substr(6, 2) + in.substr(4, 2) +
                                                                            in.substr(2, 2) + in.substr(0, 2), nullptr, 16))
                                         : 0;
            request = "set " + std::to_string(ms);
        }
        // Joins the requests with ", ", putting no separator before the first one.
        out += (out.empty() ? "" : ", ") + request;
    }
    return out;
}

std::string text_of(const DialogRun &dialog, int id) {
    auto c = dialog.control(id);
    return c ? c->text : "<none>";
}

struct Settings : DialogRun {
    explicit Settings(const Device &device) : DialogRun(device, kApp, kTitle) {}
    std::string edit() const { return text_of(*this, kDelay); }
    std::string range() const { return text_of(*this, kRangeMin) + " / " + text_of(*this, kRangeMax); }
    bool open(const Device &device) const {
        return find_window(device.windows(), kTitle) != nullptr;
    }
    // A click on the up-down's upper (up) or lower (down) arrow.
    void arrow(const Device &device, bool up) const {
        const nlohmann::json windows = device.windows();
        const nlohmann::json *rect = nullptr;
        for (const nlohmann::json &w : windows)
            for (const nlohmann::json &c : w["children"])
                if (c["id"] == 1008 && c["class"] == "msctls_updown32") rect = &c["rect"];
        ASSERT_TRUE(rect) << windows.dump();
        int x = ((*rect)["left"].get<int>() + (*rect)["right"].get<int>()) / 2, top = (*rect)["top"], bottom = (*rect)["bottom"];
        // Clicks at the horizontal centre, 3 pixels inside the top or bottom edge, so the click
        // lands on one arrow and not on the border.
        device.cedev({"click", std::to_string(x), std::to_string(up ? top + 3 : bottom - 3)});
    }
};

TEST(Settings, TheDelayFromTheDriverThroughTheEditToTheDriver) {
    struct Case {
        std::string what;
        unsigned driver_ms;
        // Each step is one word and, except for "clear" and "cancel", is followed by one argument;
        // the loop below reads the steps that way.
        std::string then;         // what the person does before OK: "" nothing, "type X", "paste X", "clear",
                                  // "up N" / "down N" keys, "click-up N" / "click-down N" arrows, "cancel"
        std::string edit_at_start;
        std::string box;          // what OK shows, "" for nothing
        std::string requests;     // the delay requests the program sent
        bool open_after;          // the dialog is still open after OK (or Cancel)
    } cases[] = {
        {"1500 ms shows 1 s", 1500, "", "1", "", "get, set 1000", false},
        {"999 ms shows 0 s", 999, "", "0", "", "get, set 0", false},
        {"250 s is out of range", 250000, "", "250", "Please enter an integer between 0 and 100. | OK", "get", true},
        {"100 is the top", 5000, "type 100", "5", "", "get, set 100000", false},
        {"0 is the bottom", 5000, "type 0", "5", "", "get, set 0", false},
        {"an empty edit", 5000, "clear", "5", "Please enter an integer. | OK", "get", true},
        {"a pasted 12a", 5000, "paste 12a", "5", "Please enter an integer. | OK", "get", true},
        {"typed letters are refused", 5000, "type 1a2", "5", "", "get, set 12000", false},
        {"Cancel after a change", 3000, "type 9 cancel", "3", "", "get", false},
        {"up arrow key stops at 100", 99000, "up 3", "99", "", "get, set 100000", false},
        {"down arrow key stops at 0", 1000, "down 3", "1", "", "get, set 0", false},
        {"clicked arrows stop at both ends", 99000, "click-up 2 click-down 1", "99", "", "get, set 99000", false},
        {"an emptied edit counts as 0 for the arrow", 5000, "clear up 1", "5", "", "get, set 1000", false},
    };
    // Each case gets a fresh Device, so the driver's delay and its request log don't carry over
    // from the case before.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Device device;
        activate_driver(device);
        set_driver_delay(device, c.driver_ms);
        Settings settings(device);
        const pid_t pid = settings.pid();
        // The edit shows the driver's delay in whole seconds, cut down: 1500 ms gives "1" and 999
        // ms gives "0".
        EXPECT_EQ(settings.edit(), c.edit_at_start);
        std::istringstream steps(c.then);
        bool cancelled = false;
        for (std::string step; steps >> step;) {
            std::string arg;
            if (step == "cancel") {
                // Escape closes the dialog without OK, so the expected requests are only the first
                // "get".
                settings.key("ESC");
                cancelled = true;
                continue;
            }
            if (step == "clear") {
                // One Backspace empties the edit, because the single-digit starting values in
                // these cases are the whole text.
                settings.key("BACK");
                continue;
            }
            // Takes the argument after the step word; "type" and "paste" send it as text, while
            // the arrow steps read it as a repeat count.
            steps >> arg;
            if (step == "type") device.cedev({"type", arg});
            if (step == "paste") device.cedev({"paste", arg});
            for (int i = 0; (step == "up" || step == "down") && i < std::stoi(arg); ++i) settings.key(step == "up" ? "UP" : "DOWN");
            for (int i = 0; (step == "click-up" || step == "click-down") && i < std::stoi(arg); ++i)
                settings.arrow(device, step == "click-up");
        }
        if (!cancelled) {
            settings.ok();
            if (!c.box.empty()) {
                // The box is compared only when a case expects one; an empty box field means OK
                // should simply close the dialog.
                EXPECT_EQ(settings.box(), c.box);
            }
        }
        // After a rejected value the dialog must stay usable: typing 7 and pressing OK again must
        // add one "set 7000" after the requests made so far.
        if (c.open_after) {
            // still open for correction with its device: a valid value is then sent
            EXPECT_TRUE(settings.open(device));
            // The dialog's handle to the driver must still be open while it waits for a
            // correction.
            EXPECT_NE(device.devices()[0]["opens"], 0) << "the dialog keeps its handle";
            device.cedev({"type", "7"});
            settings.ok();
            EXPECT_TRUE(settings.ended());
            EXPECT_EQ(delay_requests(device, pid), c.requests + ", set 7000");
        } else {
            EXPECT_TRUE(settings.ended());
            EXPECT_EQ(delay_requests(device, pid), c.requests);
        }
    }
}

TEST(Settings, TheRangeShowsTheFirstFourFieldsOfTheStoredCalibration) {
    // The range shown when a stored value is rejected.
    const std::string unchanged = "0x0000, 0x0000 / 0x0000, 0x0000";
    // REG_BINARY data is the value's bytes as stored (UTF-16LE, terminated or not); the type is not examined
    auto utf16 = [](const std::string &ascii, bool terminated) {
        std::string hex;
        char byte[8];
        for (char ch : ascii) {
            // A buffer of 8 holds the four hex digits and their NUL.
            std::snprintf(byte, sizeof byte, "%02x00", static_cast<unsigned char>(ch));
            hex += byte;
        }
        return terminated ? hex + "0000" : hex;
    };
    struct Case {
        std::string what;
        std::string type, data;
        std::string range;
    } cases[] = {
        {"the loader's text", "REG_SZ", "0x0000,0x0000,0x2EC0,0x2EC0,0x0000,0x0000,0x0000",
         "0x0000, 0x0000 / 0x2ec0, 0x2ec0"},
        {"four fields, two without prefix", "REG_SZ", "12,34,0x1FFF,0x1fff", "0x0012, 0x0034 / 0x1fff, 0x1fff"},
        {"a field above 0xFFFF", "REG_SZ", "0x0,0x0,0x12345,0xABCDEF01,0,0,0", "0x0000, 0x0000 / 0x12345, 0xabcdef01"},
        {"a value too long for the buffer", "REG_SZ", std::string(60, '1'), unchanged},
        {"0x1 without terminating zero", "REG_BINARY", utf16("0x1", false), "0x1000, 0x0000 / 0x0064, 0x0064"},
        {"exactly 104 bytes without terminating zero", "REG_BINARY",
         utf16("0x1,0x2,0x3," + std::string(36, ' ') + "0x44", false), "0x0001, 0x0002 / 0x0003, 0x0044"},
        {"an empty text", "REG_SZ", "", unchanged},
        {"a value of no bytes leaves the preset", "REG_BINARY", "", "0x0000, 0x0000 / 0x0064, 0x0064"},
        {"text that is not hexadecimal", "REG_SZ", "zz,0x1,0x2,0x3", unchanged},
        {"a blank before a comma stops after the first field", "REG_SZ", "0x10 ,0x20,0x30,0x40", unchanged},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Device device;
        activate_driver(device);
        // Writes the Calib value with the case's registry type before the dialog starts, so the
        // dialog reads it when it opens.
        CommandResult r = device.cedev({"reg", "set", kRangeKey, "Calib", c.type, c.data});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        Settings settings(device);
        EXPECT_EQ(settings.range(), c.range);
        settings.key("ESC");
        EXPECT_TRUE(settings.ended());
    }
}

TEST(Settings, AChangedRangeShowsOnlyAfterRefresh) {
    Device device;
    activate_driver(device);
    device.cedev({"reg", "set", kRangeKey, "Calib", "REG_SZ", "0x1,0x2,0x3,0x4"});
    Settings settings(device);
    EXPECT_EQ(settings.range(), "0x0001, 0x0002 / 0x0003, 0x0004");
    device.cedev({"reg", "set", kRangeKey, "Calib", "REG_SZ", "0xA,0xB,0xC,0xD"});
    // Typing gives the dialog a message to handle; once the edit shows "4", any reaction to the
    // registry change would already have happened.
    device.cedev({"type", "4"});  // a step the dialog answers, so the change has had its chance to show
    ASSERT_TRUE(wait_until([&] { return settings.edit() == "4"; }));
    // The dialog reads the range when it opens and when Refresh is pressed, not when the registry
    // changes.
    EXPECT_EQ(settings.range(), "0x0001, 0x0002 / 0x0003, 0x0004") << "not before 刷新(&R)";
    settings.press(kRefresh);
    EXPECT_TRUE(wait_until([&] { return settings.range() == "0x000a, 0x000b / 0x000c, 0x000d"; })) << settings.range();
    // Deletes the whole key, so the next Refresh finds no Calib value at all.
    device.cedev({"reg", "delete", kRangeKey});
    settings.press(kRefresh);
    // Clicks are handled in order, so pressing the up-down here acts as a barrier behind the
    // Refresh click.
    settings.press(kSpin);  // clicks are handled in order: once this one has been, the refresh has too
    EXPECT_EQ(settings.range(), "0x000a, 0x000b / 0x000c, 0x000d") << "no key: the last range stays, no message";
    EXPECT_TRUE(settings.open(device));
    // Looks in the raw window list for the program's name followed by a quote; the test treats its
    // absence as no message box.
    EXPECT_EQ(device.cedev({"windows"}).out.find(kApp + "\""), std::string::npos) << "no box";
    settings.key("ESC");
    EXPECT_TRUE(settings.ended());
}

TEST(Settings, CalibrateStartsTheCalibrationWhileTheDialogStaysOpen) {
    Device device;
    activate_driver(device);
    Settings settings(device);
    settings.press(kCalibrate);
    ASSERT_EQ(device.cedev({"wait", "--window", kCalibTitle}).exit_code, 0);
    ASSERT_TRUE(wait_foreground(device, kCalibTitle)) << "keys go to the calibration only once it is in front";
    // Two opens are expected: the dialog's own handle plus the calibration program's.
    EXPECT_EQ(device.devices()[0]["opens"], 2)
        << "the dialog keeps its handle beside the calibration program's: " << device.devices().dump();
    EXPECT_TRUE(settings.open(device));
    // The key goes to whatever window is in front, which the line above has made sure is the
    // calibration.
    device.cedev({"key", "ESC"});
    ASSERT_EQ(device.cedev({"wait", "--gone", kCalibTitle}).exit_code, 0);
    ASSERT_TRUE(wait_foreground(device, kTitle)) << "the dialog comes back to the front once the calibration ends";
    settings.key("ESC");
    EXPECT_TRUE(settings.ended());
}

TEST(Settings, TheWholeRoadLoaderCalibrationRangeAndDelay) {
    Device device;
    {
        DialogRun loader(device, "NrvusbLoader", "NRVTouch Driver Loader");
        // Presses control 1000 in the loader, which is expected to load the driver and report
        // success in a box.
        loader.press(1000);
        EXPECT_EQ(loader.box(), "Load driver [NRV] success! | OK");
        loader.ok();
        EXPECT_TRUE(loader.ended());
    }
    {
        Settings settings(device);
        settings.press(kCalibrate);
        ASSERT_EQ(device.cedev({"wait", "--window", kCalibTitle}).exit_code, 0);
        ASSERT_TRUE(wait_foreground(device, kCalibTitle));
        // An empty result means every calibration target was touched.
        ASSERT_EQ(touch_calibration_targets(device, 0), "");
        ASSERT_EQ(device.cedev({"wait", "--window", "校准确认"}).exit_code, 0);
        ASSERT_TRUE(wait_foreground(device, "校准确认"));
        // Enter accepts the confirmation, after which the driver is expected to store the range
        // under kRangeKey.
        device.cedev({"key", "ENTER"});
        ASSERT_EQ(device.cedev({"wait", "--gone", kCalibTitle}).exit_code, 0);

        CommandResult stored = device.cedev({"reg", "query", kRangeKey, "Calib"});
        std::smatch m;
        std::string text = stored.out;
        // Takes the first four hex fields of the stored text; these are the fields the dialog
        // shows.
        ASSERT_TRUE(std::regex_search(text, m, std::regex("(0x[0-9A-Fa-f]+),(0x[0-9A-Fa-f]+),(0x[0-9A-Fa-f]+),(0x[0-9A-Fa-f]+)")))
            << "the driver stored the calibration's range: " << stored.out << stored.err;
        auto shown = [](const std::string &a, const std::string &b) {
            char text[64];
            // Formats the fields the way the dialog shows them: lowercase and at least four
            // digits. For example, 0x2EC0 becomes "0x2ec0", while 0x12345 keeps all five digits.
            std::snprintf(text, sizeof text, "0x%04lx, 0x%04lx", std::stoul(a, nullptr, 16), std::stoul(b, nullptr, 16));
            return std::string(text);
        };
        settings.press(kRefresh);
        const std::string expected = shown(m[1], m[2]) + " / " + shown(m[3], m[4]);
        EXPECT_TRUE(wait_until([&] { return settings.range() == expected; })) << settings.range() << " not " << expected;

        // Seven clicks on the up arrow are expected to bring the edit to 7.
        for (int i = 0; i < 7; ++i) settings.arrow(device, true);
        EXPECT_TRUE(wait_until([&] { return settings.edit() == "7"; })) << settings.edit();
        settings.ok();
        EXPECT_TRUE(settings.ended());
    }
    Settings again(device);
    EXPECT_EQ(again.edit(), "7");
    // Reads the delay directly from the driver, asking for 8 output bytes, independent of what the
    // dialog displays.
    const nlohmann::json read = device.json({"ioctl", "NRV1:", "0xF2850", "--out", "8"})["requests"][0];
    // The same little-endian layout that rbndelay_hex writes.
    EXPECT_EQ(read["out"], "581b000000000000") << "7000 ms: " << read.dump();
    again.key("ESC");
    EXPECT_TRUE(again.ended());
}

TEST(Settings, TheScreenShowsTheDialogWithItsChineseTextsAndBanner) {
    Device device;
    activate_driver(device);
    Settings settings(device);
    // the dialog's frame, from the window list, and what is drawn inside it
    const nlohmann::json windows = device.windows();
    const nlohmann::json *dialog = find_window(windows, "NRVTouch 设置");
    ASSERT_TRUE(dialog) << windows.dump();
    const nlohmann::json &rect = (*dialog)["rect"];
    const int left = rect["left"], top = rect["top"], right = rect["right"], bottom = rect["bottom"];
    gdi::Surface s = device.shot();
    // Counts the pixels that match within the half-open rectangle [x0,x1) by [y0,y1).
    auto count = [&](int x0, int y0, int x1, int y1, auto match) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += match(s.at(x, y)) ? 1 : 0;
        return n;
    };
    // Treats the pixel as 0xRRGGBB; it counts as dark when all three channels are below 0x60.
    auto dark = [](gdi::Pixel p) { return ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60; };
    auto blue = [](gdi::Pixel p) { return (p & 0xFF) >= 0x80 && ((p >> 16) & 0xFF) < 0x60; };
    auto amber = [](gdi::Pixel p) { return ((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) > 0x80 && (p & 0xFF) < 0x60; };
    auto inside = [&](int id, auto match) {
        auto c = settings.control(id);
        // Counts matches in a 20 by 10 box around the control's centre. A missing control counts
        // as 0, which fails the check.
        return c ? count(c->x - 10, c->y - 5, c->x + 10, c->y + 5, match) : 0;
    };
    // Checks the top 20 rows across the full width of the frame.
    EXPECT_GT(count(left, top, right, top + 20, blue), 2000) << "the caption bar";
    EXPECT_GT(count(left, top + 22, right, top + 70, amber), 50) << "the banner's amber line and touch mark";
    EXPECT_GT(inside(kCalibrate, dark), 10) << "校准(&C) drawn on its button";
    EXPECT_GT(inside(kRefresh, dark), 10) << "刷新(&R) drawn on its button";
    EXPECT_GT(count(left, top + 100, left + 60, bottom, dark), 30) << "the Chinese labels 最小值 and 最大值";
    EXPECT_GT(inside(kSpin, dark), 4) << "the up-down's arrows";
    // Counts pure white pixels in a strip near the right end of the caption.
    EXPECT_GT(count(right - 60, top + 2, right - 2, top + 20, [](gdi::Pixel p) { return p == 0xFFFFFF; }), 20)
        << "the caption's OK and close buttons";
    settings.key("ESC");
    EXPECT_TRUE(settings.ended());
}

}  // namespace
}  // namespace ce::test
