// The window system on a booted device: what a program draws is what the screen shows, windows of
// two programs cover and uncover each other, and keys, clicks and touches reach the right window.
#include <gtest/gtest.h>

#include <regex>

#include "device_fixture.h"
#include "gwes/gdi/gdi.h"

namespace ce::test {
namespace {

// The probe executable's full path; every test starts its own winprobe processes from it.
std::string winprobe() { return Device::program_file("winprobe").string(); }

// Matches whole lines only: the leading newline lets the first line match and keeps "click 50 20"
// from matching inside "child click 50 20", and the trailing one keeps a half-written last line
// from matching.
bool has_line(HostProcess &p, const std::string &line) {
    return ("\n" + p.poll_output()).find("\n" + line + "\n") != std::string::npos;
}

// Holds the device by reference, so the Device must be declared before Main and outlive it.
struct Main {
    Device &device;
    HostProcess process;
    // Construction returns only after the probe reports painting the whole 800x480 screen, so a
    // test never inspects the screen before the first frame.
    explicit Main(Device &d) : device(d), process({winprobe(), "main"}, d.env()) {
        EXPECT_TRUE(wait_until([&] { return has_line(process, "paint 0 0 800 480"); })) << process.poll_output();
    }
    // ESC goes to the foreground window, which is the main probe once any covering program has
    // exited; then the process is reaped.
    ~Main() {
        device.cedev({"key", "ESC"});
        process.wait();
    }
};

TEST(Windows, TheScreenShowsExactlyWhatTheProgramDrew) {
    Device device;
    Main main(device);
    gdi::Surface s = device.shot();
    constexpr gdi::Pixel kOrange = 0xFF8000, kBlack = 0, kGreen = 0x00C800, kWhite = 0xFFFFFF, kYellow = 0xFFFF00;
    // Each probe names a pixel whose colour is fixed by what the probe drew: lines and rectangles
    // include their start but exclude their right and bottom end points.
    struct Probe {
        int x, y;
        gdi::Pixel expected;
        const char *what;
    } probes[] = {
        {100, 50, kOrange, "cross, left end"},        {139, 49, kOrange, "cross, above the line"},
        {139, 51, kOrange, "cross, below the line"},  {140, 50, kBlack, "cross, end point excluded"},
        {120, 30, kOrange, "cross, top end"},         {118, 40, kBlack, "cross, beside the 3-pixel stroke"},
        {119, 40, kOrange, "cross, stroke's left"},   {121, 40, kOrange, "cross, stroke's right"},
        {120, 48, kOrange, "cross, crossing"},        {200, 30, kWhite, "rectangle outline, corner"},
        {259, 69, kWhite, "rectangle outline, far corner"}, {260, 70, kBlack, "rectangle, right and bottom excluded"},
        {230, 50, kGreen, "rectangle inside"},        {650, 420, kYellow, "child window"},
    };
    for (const Probe &p : probes)
        EXPECT_EQ(s.at(p.x, p.y), p.expected) << p.what << " at " << p.x << "," << p.y << ": expected " << std::hex
                                              << p.expected << ", got " << s.at(p.x, p.y);
    // Finds the box of the blue text: a pixel counts when it is non-zero but its red and green
    // bytes are zero; rows are scanned downwards, so top is the first such row.
    int top = -1, left = s.width(), right = -1;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            if (gdi::Pixel p = s.at(x, y); p != 0 && (p & 0xFFFF00) == 0) {
                if (top < 0) top = y;
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_GE(top, 180) << "blue text above the rectangle it was drawn in";
    EXPECT_LE(top, 186) << "blue text starts too low";
    // right is inclusive, so left 380 and right 419 give (380 + 419 + 1) / 2 = 400.
    EXPECT_NEAR((left + right + 1) / 2.0, 400, 3) << "text not centred: " << left << ".." << right;
}

TEST(Windows, CoverFindForegroundAndUncover) {
    Device device;
    Main main(device);
    HostProcess cover({winprobe(), "cover 100 100 300 200"}, device.env());
    ASSERT_TRUE(wait_until([&] { return has_line(cover, "covering"); })) << cover.poll_output();
    // (150,150) lies inside the cover's rectangle 100..300 by 100..200.
    EXPECT_EQ(device.shot().at(150, 150), 0x00FFFFu) << "the cover is on top";
    nlohmann::json listing = device.windows();
    const nlohmann::json *cover_window = find_window(listing, "Cover");
    ASSERT_TRUE(cover_window) << listing.dump();
    EXPECT_EQ((*cover_window)["rect"], rect_json(100, 100, 300, 200)) << listing.dump();
    EXPECT_EQ((*cover_window)["visible"], true);
    EXPECT_EQ((*cover_window)["enabled"], true);
    EXPECT_EQ((*cover_window)["topmost"], true);
    EXPECT_EQ((*cover_window)["foreground"], true);

    // The cover is in the foreground, so the key ends the cover and not the main probe.
    ASSERT_EQ(device.cedev({"key", "ESC"}).exit_code, 0);
    EXPECT_EQ(cover.wait(), 0);
    // The cover prints what it saw of itself: its window found and in the foreground.
    EXPECT_EQ(cover.out(), "covering\nfound 1\nforeground 1\n");
    // The main window is asked to repaint only the rectangle the cover left.
    EXPECT_TRUE(wait_until([&] { return has_line(main.process, "paint 100 100 300 200"); }))
        << "the uncovered part only: " << main.process.poll_output();
    EXPECT_EQ(device.shot().at(150, 150), 0u) << "the main window repainted where the cover was";
    listing = device.windows();
    const nlohmann::json *main_window = find_window(listing, "Probe Main");
    ASSERT_TRUE(main_window) << listing.dump();
    EXPECT_EQ((*main_window)["foreground"], true) << listing.dump();
    ASSERT_FALSE((*main_window)["children"].empty()) << listing.dump();
    bool child_listed = false;
    // Accumulates over all children, so the order in which they are listed does not matter.
    for (const nlohmann::json &c : (*main_window)["children"])
        child_listed |= c["id"] == 7 && c["class"] == "PROBECHILD" && c["text"] == "" &&
                        c["rect"] == rect_json(600, 400, 700, 450);
    EXPECT_TRUE(child_listed) << listing.dump();
}

TEST(Windows, KeysClicksAndTouchesReachTheirWindow) {
    // the ideal panel needs no calibration: a touch lands where the finger is
    Device device(false);
    ASSERT_EQ(device.cedev({"boot", "--panel", "ideal"}).exit_code, 0);
    // The client's reply confirms both the key and activate requests before the probe starts.
    ASSERT_EQ(run_command({Device::program_file("drvclient").string(), "key activate"}, device.env()).out,
              "key ok\nactivate ok\n");
    Main main(device);
    struct Step {
        std::vector<std::string> args;
        std::string expected_line;
    } steps[] = {
        {{"key", "A", "--up"}, "keyup 41"},
        {{"key", "TAB"}, "char 9"},
        {{"type", "设"}, "char 8bbe"},
        {{"click", "650", "420"}, "child click 50 20"},
        {{"click", "10", "20"}, "click 10 20"},
        {{"touch", "300", "250"}, "click 300 250"},
        {{"touch", "601", "401"}, "child click 1 1"},
    };
    for (const Step &step : steps) {
        CommandResult r = device.cedev(step.args);
        EXPECT_EQ(r.exit_code, 0) << step.args[0] << ": " << r.err;
        EXPECT_TRUE(wait_until([&] { return has_line(main.process, step.expected_line); }))
            << step.args[0] << ": expected '" << step.expected_line << "', got:\n" << main.process.poll_output();
    }
    // keyup 41 directly followed by TAB's keydown 9 shows no keydown for A was ever sent.
    EXPECT_NE(main.process.poll_output().find("keyup 41\nkeydown 9"), std::string::npos)
        << "--up sends the release alone: " << main.process.poll_output();
}

TEST(Windows, PointerShowsUntilTheForegroundProgramHidesIt) {
    Device device;
    Main main(device);
    EXPECT_EQ(device.json({"pointer"})["visible"], true);
    // Typing h makes the probe hide its cursor and print "cursor -1"; only after that line is the
    // pointer checked.
    ASSERT_EQ(device.cedev({"type", "h"}).exit_code, 0);
    ASSERT_TRUE(wait_until([&] { return has_line(main.process, "cursor -1"); })) << main.process.poll_output();
    EXPECT_EQ(device.json({"pointer"})["visible"], false);
    // (401,245) is near the screen's centre, where the pointer would be drawn.
    EXPECT_EQ(device.shot().at(401, 245), 0u) << "no pointer drawn over the black screen";
}

}  // namespace
}  // namespace ce::test
