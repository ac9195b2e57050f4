// cedev demo: the whole road of the three programs on a fresh device, and what it leaves behind;
// a road that cannot go on says what it expected and keeps the device.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "device_fixture.h"
#include "gwes/gdi/gdi.h"
#include "gwes/gdi/png.h"

namespace ce::test {
namespace {

const std::vector<std::string> kSteps = {"boot",           "load",        "calibrate", "pointer", "settings",
                                         "settings-again", "recalibrate", "unload",    "halt"};

std::string picture(size_t index) {
    char number[8];
    std::snprintf(number, sizeof number, "%02zu-", index + 1);
    return number + kSteps[index] + ".png";
}

// The step's own line, "N name ok|FAIL what it saw (T s)"; empty when it did not print one.
std::string step_line(const std::string &out, size_t index) {
    std::smatch m;
    std::regex line("(^|\n) ?" + std::to_string(index + 1) + " " + kSteps[index] + " +(ok|FAIL) [^\n]*");
    return std::regex_search(out, m, line) ? m[0].str() : "";
}

TEST(Demo, TheWholeRoadOnTheIdealPanelPassesAndLeavesItsPictures) {
    Device scratch(false);  // a folder for the pictures, removed with the test
    const std::filesystem::path out = scratch.root() / "pictures";
    CommandResult r = run_command({CEDEV_PATH, "demo", "--panel", "ideal", "--out", out.string()}, {},
                                  std::chrono::seconds(600));
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

    for (size_t i = 0; i < kSteps.size(); ++i) {
        std::string line = step_line(r.out, i);
        EXPECT_NE(line.find(" ok "), std::string::npos) << kSteps[i] << " passed, line: " << line << "\n" << r.out;
        std::optional<gdi::Surface> shot = gdi::read_png(out / picture(i));
        ASSERT_TRUE(shot) << "no picture " << picture(i);
        EXPECT_EQ(shot->width(), 800) << picture(i);
        EXPECT_EQ(shot->height(), 480) << picture(i);
    }

    std::smatch m;
    // profile, result, mean, p95 and largest error and where, wall time, the mandated waits
    std::regex row(
        R"(\nideal +pass +(\d+\.\d+) px +(\d+\.\d+) px +(\d+\.\d+) px +(-|\(\d+, \d+\)) +[\d.]+ s +([\d.]+) s)");
    ASSERT_TRUE(std::regex_search(r.out, m, row)) << "the summary row: " << r.out;
    EXPECT_LE(std::stod(m[3]), 3.0) << "the largest pointer error";
    EXPECT_GE(std::stod(m[5]), 1.0) << "the loader's wait after Load is among the mandated waits";
    EXPECT_NE(step_line(r.out, 3).find("25 touches: mean "), std::string::npos) << "the 5x5 grid: " << r.out;
    std::optional<gdi::Surface> errors = gdi::read_png(out / "04-pointer-errors.png");
    ASSERT_TRUE(errors) << "the picture of the pointer's error";
    EXPECT_EQ(errors->width(), 800);

    std::optional<gdi::Surface> sheet = gdi::read_png(out / "contact-sheet.png");
    ASSERT_TRUE(sheet) << "the contact sheet";
    EXPECT_GT(sheet->width(), 9 * 100) << "nine thumbnails side by side";
    std::string html = read_file(out / "index.html");
    size_t at = html.find("src=\"contact-sheet.png\"");
    EXPECT_NE(at, std::string::npos) << html;
    EXPECT_NE(html.find("src=\"04-pointer-errors.png\""), std::string::npos) << "the error map in index.html";
    for (size_t i = 0; i < kSteps.size(); ++i) {
        size_t next = html.find("src=\"" + picture(i) + "\"", at);
        EXPECT_NE(next, std::string::npos) << picture(i) << " shown after the one before it";
        at = next == std::string::npos ? at : next;
    }

    const std::string boot = step_line(r.out, 0);
    ASSERT_TRUE(std::regex_search(boot, m, std::regex("root (\\S+)"))) << r.out;
    EXPECT_FALSE(std::filesystem::exists(m[1].str())) << "the temporary root is removed: " << m[1];
}

TEST(Demo, AMissingCalibrationProgramStopsTheRoadAndKeepsTheDevice) {
    Device device(false);
    ASSERT_EQ(device.boot_without("NrvusbCalib.exe", {"--panel", "ideal"}).exit_code, 0);
    const std::filesystem::path out = device.root() / "pictures";
    CommandResult r = run_command(
        {CEDEV_PATH, "demo", "--root", device.root().string(), "--panel", "ideal", "--out", out.string()}, {},
        std::chrono::seconds(300));
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;

    EXPECT_NE(step_line(r.out, 1).find(" ok "), std::string::npos) << r.out;
    std::string failed = step_line(r.out, 2);
    EXPECT_NE(failed.find(" FAIL expected window \"NORVO TOUCH CALIBRAY\", saw window \"NrvusbLoader\" showing "
                          "\"Execute image file NRVSCalib.exe not exist! | OK\""),
              std::string::npos)
        << r.out;
    EXPECT_EQ(step_line(r.out, 3), "") << "no step after the failing one";
    EXPECT_NE(r.err.find("step calibrate failed"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("kept at " + device.root().string()), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::exists(out / "03-calibrate.png")) << "the picture of what it saw";
    EXPECT_TRUE(std::filesystem::exists(out / "contact-sheet.png"));

    std::string windows = device.cedev({"windows"}).out;
    EXPECT_NE(windows.find("\"NrvusbLoader\""), std::string::npos)
        << "the device still runs as it was left: " << windows;
}

}  // namespace
}  // namespace ce::test
