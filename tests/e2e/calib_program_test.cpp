// The calibration program NrvusbCalib on a booted device, driven as a person would: touches on the
// panel, keys, clicks on its dialog; checked on the screen, in the driver's log and by exit codes.
#include <gtest/gtest.h>


#include "device_fixture.h"
#include "gwes/gdi/gdi.h"

namespace ce::test {
namespace {

// Drives the NrvusbCalib program the way a person would. `Calibrated` boots a device with a chosen
// screen and panel and activates the driver. Each test then starts the program as a host process,
// waits for its window or for target pixels, and acts through `cedev` with touches, keys and
// clicks. Results are checked through window properties, pointer visibility, counts of driver
// requests and exit codes. The last test runs a message-box probe to show that the caption and
// text are cut to 99 characters.
constexpr gdi::Pixel kOrange = 0xFF8040;

// the image's program, every device's \\Windows\\NrvusbCalib.exe, started from the host side
std::filesystem::path calib(const Device &) { return Device::image_file("NrvusbCalib.exe"); }

// Boots a fresh device with the driver loaded.
struct Calibrated {
    // This member is built before the constructor body runs, so the device exists by the time
    // `boot` is called.
    Device device{false};
    // `EXPECT` rather than `ASSERT` is used because gtest's `ASSERT` macros cannot be used in a
    // constructor; a failed boot is reported but does not stop the test.
    explicit Calibrated(const std::string &screen = "800x480", const std::string &panel = "default") {
        EXPECT_EQ(device.cedev({"boot", "--screen", screen, "--panel", panel}).exit_code, 0);
        activate_driver(device);
    }
};

// A target counts as shown only if this exact pixel has exactly the orange colour.
bool target_shown(const Device &device, int x, int y) { return device.shot().at(x, y) == kOrange; }

bool pointer_visible(const Device &device) {
    return device.json({"pointer"})["visible"] == true;
}

TEST(CalibProgram, StartUpShowsTheFullScreenWindowAndTheFirstTarget) {
    Calibrated c;
    HostProcess program({calib(c.device).string()}, c.device.env());
    ASSERT_EQ(c.device.cedev({"wait", "--window", "NORVO TOUCH CALIBRAY"}).exit_code, 0);
    const nlohmann::json windows = c.device.windows();
    EXPECT_TRUE(window_matches(find_window(windows, "NORVO TOUCH CALIBRAY"),
                               {{"class", "NRVCALIBA"}, {"rect", rect_json(0, 0, 800, 480)}, {"visible", true}, {"enabled", true},
                                {"topmost", true}, {"foreground", true}}))
        << windows.dump();
    // The first target sits at a quarter of the screen's width and height, (200, 120) on 800x480.
    ASSERT_TRUE(wait_until([&] { return target_shown(c.device, 200, 120); }));
    gdi::Surface s = c.device.shot();
    // the target image's corner at (185, 105), its centre square around (200, 120), one target only
    EXPECT_EQ(s.at(185, 120), kOrange);
    EXPECT_EQ(s.at(216, 120), 0u);
    EXPECT_EQ(s.at(600, 360), 0u);
    int top = -1;
    // The rows are scanned from the top for the first pixel whose low byte is above 0x40 while the
    // two bytes above it are below 0x40. The `break` leaves only the inner loop; the `top < 0`
    // condition then stops the outer one.
    for (int y = 0; y < 480 && top < 0; ++y)
        for (int x = 0; x < 800; ++x)
            if (gdi::Pixel p = s.at(x, y); (p & 0xFF) > 0x40 && ((p >> 16) & 0xFF) < 0x40 && ((p >> 8) & 0xFF) < 0x40) {
                top = y;
                break;
            }
    EXPECT_GE(top, 180) << "the prompt's top edge";
    EXPECT_LE(top, 186);
    EXPECT_FALSE(pointer_visible(c.device)) << "the pointer is hidden during a pass";
    c.device.cedev({"key", "ESC"});
    EXPECT_EQ(program.wait(), 0);
}

TEST(CalibProgram, TargetsFollowTheScreenSize) {
    struct Case {
        std::string screen;
        // Targets are at a quarter and three quarters of each axis, truncated, in the order
        // top-left, bottom-right, bottom-left, top-right. For example, on a 350-wide screen
        // 350*3/4 = 262.5 gives 262.
        int targets[4][2];
    } cases[] = {
        {"240x320", {{60, 80}, {180, 240}, {60, 240}, {180, 80}}},
        {"350x200", {{87, 50}, {262, 150}, {87, 150}, {262, 50}}},
    };
    for (const Case &k : cases) {
        Calibrated c(k.screen);
        HostProcess program({calib(c.device).string()}, c.device.env());
        int target = 0;
        for (const auto &p : k.targets) {
            ++target;
            ASSERT_TRUE(wait_until([&] {
                // A touch is sent only once the target is drawn and the count of 0xF2808 requests
                // has reached this target's number, so the touch cannot arrive before that
                // target's capture is armed.
                return target_shown(c.device, p[0], p[1]) && driver_requests(c.device, 0xF2808) >= target;
            })) << k.screen << ": target " << p[0] << "," << p[1];
            c.device.cedev({"touch", std::to_string(p[0]), std::to_string(p[1])});
        }
        ASSERT_EQ(c.device.cedev({"wait", "--window", "校准确认"}).exit_code, 0) << k.screen;
        c.device.cedev({"key", "ENTER"});
        EXPECT_EQ(program.wait(), 0) << k.screen;
    }
}

TEST(CalibProgram, DecliningRepeatsThePassAndOkKeepsTheCalibration) {
    Calibrated c;
    HostProcess program({calib(c.device).string()}, c.device.env());
    // three passes: Escape, then the Cancel button, then OK
    for (int pass = 0; pass < 3; ++pass) {
        ASSERT_EQ(touch_calibration_targets(c.device, pass), "");
        ASSERT_EQ(c.device.cedev({"wait", "--window", "校准确认"}).exit_code, 0) << "pass " << pass;
        EXPECT_TRUE(pointer_visible(c.device)) << "the pointer shows for the question";
        const nlohmann::json windows = c.device.windows();
        EXPECT_TRUE(find_child(windows, "text", "鼠标指针可以准确跟随手指触点了吗?")) << windows.dump();
        if (pass == 0) {
            // released only once the question has gone, as a person's finger would
            c.device.cedev({"key", "ESC", "--down"});
            ASSERT_EQ(c.device.cedev({"wait", "--gone", "校准确认"}).exit_code, 0);
            c.device.cedev({"key", "ESC", "--up"});
        }
        if (pass == 1) {
            const nlohmann::json *cancel = find_child(windows, "text", "Cancel");
            ASSERT_TRUE(cancel) << windows.dump();
            const nlohmann::json &r = (*cancel)["rect"];
            // The click goes to the integer midpoint of the Cancel button's rectangle, as read
            // from the window list.
            c.device.cedev({"click", std::to_string((r["left"].get<int>() + r["right"].get<int>()) / 2),
                            std::to_string((r["top"].get<int>() + r["bottom"].get<int>()) / 2)});
        }
        if (pass == 2) c.device.cedev({"key", "ENTER"});
        // Declining with Escape or Cancel must restart at the top-left target with the pointer
        // hidden again; after OK, no new pass is expected.
        if (pass < 2) {
            ASSERT_TRUE(wait_until([&] { return target_shown(c.device, 200, 120); }))
                << "a new pass from the top left after pass " << pass << "\n" << c.device.cedev({"ps"}).out
                << c.device.cedev({"windows"}).out << c.device.cedev({"log"}).out;
            EXPECT_FALSE(pointer_visible(c.device)) << "hidden again for the new pass";
        }
    }
    EXPECT_EQ(program.wait(), 0);
    // Each of the three passes sends its record, including the two that were then declined.
    EXPECT_EQ(driver_requests(c.device, 0xF280C), 3) << "three records";
    // one start per target per pass; the worker woken at the end may start one more before the process ends
    EXPECT_GE(driver_requests(c.device, 0xF2808), 12);
    EXPECT_LE(driver_requests(c.device, 0xF2808), 16);
}

TEST(CalibProgram, EscapeReleasedEndsAPassWithoutARecord) {
    Calibrated c;
    HostProcess program({calib(c.device).string()}, c.device.env());
    // The touch waits for the first start request so that it lands in an armed capture and the
    // program moves on to the second target.
    ASSERT_TRUE(wait_until([&] { return target_shown(c.device, 200, 120) && driver_requests(c.device, 0xF2808) >= 1; }));
    c.device.cedev({"touch", "200", "120"});
    ASSERT_TRUE(wait_until([&] { return target_shown(c.device, 600, 360); }));
    c.device.cedev({"key", "ESC", "--down"});
    // Other keys pressed while Escape is held must not end the pass; the window must still exist
    // after 0.5 s, so `wait --gone` exits with 1.
    c.device.cedev({"key", "A"});
    c.device.cedev({"key", "ENTER"});
    EXPECT_EQ(c.device.cedev({"wait", "--gone", "NORVO TOUCH CALIBRAY", "--timeout", "0.5"}).exit_code, 1)
        << "pressing Escape and other keys change nothing";
    c.device.cedev({"key", "ESC", "--up"});
    EXPECT_EQ(program.wait(), 0);
    // Releasing Escape ends the program before any pass completes, so no record is sent.
    EXPECT_EQ(driver_requests(c.device, 0xF280C), 0) << "no record reached the driver";
}

TEST(CalibProgram, ASecondStartBringsTheFirstToTheFront) {
    Calibrated c;
    HostProcess first({calib(c.device).string()}, c.device.env());
    ASSERT_EQ(c.device.cedev({"wait", "--window", "NORVO TOUCH CALIBRAY"}).exit_code, 0);
    // A probe window covers the top-left corner; the test waits until it prints "covering" so the
    // calibration window is known to be covered before the second start.
    HostProcess cover({Device::program_file("winprobe").string(), "cover 0 0 100 100"}, c.device.env());
    ASSERT_TRUE(wait_until([&] { return cover.poll_output().find("covering") != std::string::npos; }));
    // The second instance exits with 0 after bringing the first window back to the front.
    CommandResult second = run_command({calib(c.device).string()}, c.device.env());
    EXPECT_EQ(second.exit_code, 0);
    const nlohmann::json windows = c.device.windows();
    const std::string json = windows.dump();
    EXPECT_TRUE(window_matches(find_window(windows, "NORVO TOUCH CALIBRAY"),
                               {{"rect", rect_json(0, 0, 800, 480)}, {"visible", true}, {"enabled", true}, {"topmost", true},
                                {"foreground", true}}))
        << json;
    // `find` equal to `rfind` means the class name occurs at most once in the whole dump.
    EXPECT_EQ(json.find("NRVCALIBA"), json.rfind("NRVCALIBA")) << "one calibration window: " << json;
    c.device.cedev({"key", "ESC"});
    EXPECT_EQ(first.wait(), 0);
}

TEST(CalibProgram, AfterOkTheTouchClicksWhereTheFingerIs) {
    // Covers an unchanged panel, one whose X runs backwards and one with exchanged axes.
    for (const char *panel : {"default", "mirror-x", "swap-xy"}) {
        Calibrated c("800x480", panel);
        HostProcess program({calib(c.device).string()}, c.device.env());
        ASSERT_EQ(touch_calibration_targets(c.device, 0), "");
        ASSERT_EQ(c.device.cedev({"wait", "--window", "校准确认"}).exit_code, 0) << panel;
        c.device.cedev({"key", "ENTER"});
        EXPECT_EQ(program.wait(), 0);
        for (auto [x, y] : {std::pair{10, 10}, std::pair{400, 240}, std::pair{790, 470}, std::pair{123, 456}}) {
            c.device.cedev({"touch", std::to_string(x), std::to_string(y)});
            const nlohmann::json pointer = c.device.json({"pointer"})["position"];
            ASSERT_TRUE(pointer.contains("x")) << pointer.dump();
            // After OK, each axis of the pointer must be within 3 pixels of the touch.
            EXPECT_LE(std::abs(pointer["x"].get<int>() - x), 3) << panel << " at " << x << "," << y << ": " << pointer.dump();
            EXPECT_LE(std::abs(pointer["y"].get<int>() - y), 3) << panel << " at " << x << "," << y << ": " << pointer.dump();
        }
    }
}

}  // namespace
}  // namespace ce::test

namespace ce::test {
namespace {

TEST(CalibProgram, MessageDialogCutsTextsLongerThanItsBuffers) {
    Device device;
    HostProcess probe({Device::program_file("msgboxprobe").string()}, device.env());
    std::string caption;
    // Builds 99 characters cycling A to Z; the probe's caption must show up cut to exactly this.
    for (int i = 0; i < 99; ++i) caption += static_cast<char>('A' + i % 26);
    ASSERT_EQ(device.cedev({"wait", "--window", caption}).exit_code, 0) << "the caption cut to 99 characters";
    std::string text;
    for (int i = 0; i < 99; ++i) text += static_cast<char>('a' + i % 26);
    EXPECT_TRUE(find_child(device.windows(), "text", text));
    device.cedev({"key", "ENTER"});
    EXPECT_EQ(probe.wait(), 0);
    // Enter presses the default button, and the probe prints the dialog's result as 1.
    EXPECT_EQ(probe.out(), "result 1\n");
}

}  // namespace
}  // namespace ce::test
