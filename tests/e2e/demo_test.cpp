// cedev demo: the whole road of the three programs on a fresh device, and what it leaves behind;
// a road that cannot go on says what it expected and keeps the device.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include <unistd.h>

#include "device_fixture.h"
#include "gwes/gdi/gdi.h"
#include "gwes/gdi/png.h"
#include "panel.h"

namespace ce::test {
namespace {

// The order here is the demo's order of steps: index i is printed as step i + 1 and names the
// picture of that step, so picture and step_line both depend on it.
const std::vector<std::string> kSteps = {"boot",           "load",        "calibrate", "pointer", "settings",
                                         "settings-again", "recalibrate", "unload",    "halt"};

// Builds the picture's file name from its step, e.g. index 3 gives "04-" plus "pointer" plus
// ".png", that is "04-pointer.png".
std::string picture(size_t index) {
    char number[8];
    // %02zu pads to two digits; snprintf truncates rather than writing past the eight bytes.
    std::snprintf(number, sizeof number, "%02zu-", index + 1);
    return number + kSteps[index] + ".png";
}

// The step's own line, "N name ok|FAIL what it saw (T s)"; empty when it did not print one.
std::string step_line(const std::string &out, size_t index) {
    std::smatch m;
    // Matches at the start of the output or after a newline, with one optional space before the
    // number so a right-aligned number still matches; one or more spaces separate the name from ok
    // or FAIL. The whole match, with its leading newline if any, is returned.
    std::regex line("(^|\n) ?" + std::to_string(index + 1) + " " + kSteps[index] + " +(ok|FAIL) [^\n]*");
    return std::regex_search(out, m, line) ? m[0].str() : "";
}

// A cell of the table that opens index.html: what was run.
std::string run_field(const std::string &html, const std::string &name) {
    std::smatch m;
    // The lazy (.*?) stops at the first closing cell; as ECMAScript's "." does not match a
    // newline, a cell must lie on one line. A missing row and an empty cell both give "".
    return std::regex_search(html, m, std::regex("<tr><th>" + name + "</th><td>(.*?)</td></tr>")) ? m[1].str() : "";
}

// Every absolute path the page names: a word that starts with "/" after a space, a quote or a tag.
std::vector<std::string> absolute_paths(const std::string &html) {
    std::vector<std::string> paths;
    // Group 2 is the path; group 1 requires a space, a quote, "=", ">" or "(" before it, so a
    // slash inside a word is not taken. The path ends at whitespace, a quote, an angle bracket or
    // ")".
    const std::regex path(R"((^|[\s"'=>(])(/[^\s"'<>)]+))");
    for (std::sregex_iterator it(html.begin(), html.end(), path), end; it != end; ++it) paths.push_back((*it)[2]);
    return paths;
}

// 2026-12-13T19:20:05Z as seconds since the epoch; -1 when it is not that form.
std::time_t utc_seconds(const std::string &text) {
    std::tm tm{};
    char zone = 0;
    // sscanf returns 7 only when all six numbers and the character after the seconds were read,
    // and that character must be 'Z'; any text after the Z is ignored.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec, &zone) != 7 ||
        zone != 'Z')
        return -1;
    // std::tm counts years from 1900 and months from 0, so a year of 2026 is stored as 126 and
    // month 12 as 11.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // timegm reads the fields as UTC, where mktime would apply the local time zone.
    return timegm(&tm);
}

// Where a test keeps what a person may want to look at afterwards: test-output/ in the build tree.
std::filesystem::path test_output(const std::string &name) {
    // The build tree is taken as three levels above the cedev binary's path.
    const std::filesystem::path dir =
        std::filesystem::path(kCedevPath).parent_path().parent_path().parent_path() / "test-output" / name;
    // Clearing first leaves only this run's files in the folder.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::optional<std::filesystem::path> find_chromium() {
    // Only these two fixed paths are tried; PATH is not searched.
    for (const char *name : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
        if (::access(name, X_OK) == 0) return name;
    return std::nullopt;
}

TEST(Demo, TheWholeRoadOnTheIdealPanelPassesAndLeavesItsPictures) {
    Device scratch(false);  // a folder for the pictures, removed with the test
    const std::filesystem::path out = scratch.root() / "pictures";
    // No --root is given, so the demo boots a device of its own; it may take up to 600 s.
    CommandResult r =
        run_command({kCedevPath, "demo", "--panel", "ideal", "--out", out.string()}, {}, std::chrono::seconds(600));
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

    // Each step must print its ok line and leave an 800x480 picture.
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
    // Index 3 is the "pointer" step.
    EXPECT_NE(step_line(r.out, 3).find("25 touches: mean "), std::string::npos) << "the 5x5 grid: " << r.out;
    std::optional<gdi::Surface> errors = gdi::read_png(out / "04-pointer-errors.png");
    ASSERT_TRUE(errors) << "the picture of the pointer's error";
    EXPECT_EQ(errors->width(), 800);

    std::optional<gdi::Surface> sheet = gdi::read_png(out / "contact-sheet.png");
    ASSERT_TRUE(sheet) << "the contact sheet";
    // 9 steps and 5 pictures within them: two rows of 7 tiles, as a screen can show them
    EXPECT_LE(sheet->width(), 1920) << "the contact sheet's width";
    EXPECT_GT(sheet->width(), 5 * 200) << "the contact sheet's width";
    EXPECT_GT(sheet->height(), 2 * 150) << "the contact sheet's tiles wrap into rows";
    std::string html = read_file(out / "index.html");
    // The step pictures are searched for from here on, so each must come after the contact sheet
    // and after the one before it.
    size_t at = html.find("src=\"contact-sheet.png\"");
    EXPECT_NE(at, std::string::npos) << html;
    EXPECT_NE(html.find("src=\"04-pointer-errors.png\""), std::string::npos) << "the error map in index.html";
    for (size_t i = 0; i < kSteps.size(); ++i) {
        // at the screen's own size, a click away from the picture itself
        size_t next = html.find(
            "<a href=\"" + picture(i) + "\"><img src=\"" + picture(i) + "\" width=\"800\" height=\"480\"", at);
        EXPECT_NE(next, std::string::npos) << picture(i) << " at 800x480 after the one before it";
        // On a miss the search position stays where it was, so the later pictures are still looked
        // for and each missing one is reported on its own.
        at = next == std::string::npos ? at : next;
    }

    // The boot step's line names the root it made; once the demo has ended, that path must be
    // gone.
    const std::string boot = step_line(r.out, 0);
    ASSERT_TRUE(std::regex_search(boot, m, std::regex("root (\\S+)"))) << r.out;
    EXPECT_FALSE(std::filesystem::exists(m[1].str())) << "the temporary root is removed: " << m[1];
}

// index.html says what was run, by which version, when, on which screen and panel, and how it ended;
// it names nothing outside its own folder, and a browser draws it.
TEST(Demo, TheReportSaysWhatWasRunAndABrowserShowsIt) {
    Device scratch(false);
    const std::filesystem::path out = scratch.root() / "pictures";
    const std::string version = run_command({kCedevPath, "--version"}).out;
    // before and after bracket the run, so the report's start time, to the second, must fall
    // between them.
    const std::time_t before = std::time(nullptr);
    CommandResult r =
        run_command({kCedevPath, "demo", "--panel", "ideal", "--out", out.string()}, {}, std::chrono::seconds(600));
    const std::time_t after = std::time(nullptr);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

    const std::string html = read_file(out / "index.html");
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos) << html;
    EXPECT_EQ(run_field(html, "command"), "<code>cedev demo --panel ideal --out " + out.string() + "</code>") << html;
    const std::string shown_version = run_field(html, "version");
    // The report's version must be the whole first line of cedev --version.
    EXPECT_TRUE(!shown_version.empty() && version.starts_with(shown_version + "\n"))
        << "cedev --version says " << version << "the report " << shown_version;
    std::smatch m;
    const std::string started = run_field(html, "started");
    ASSERT_TRUE(std::regex_search(started, m, std::regex(R"re(<time datetime="([^"]+)">)re"))) << started;
    const std::time_t when = utc_seconds(m[1]);
    // A malformed time gives -1 from utc_seconds, which is earlier than before, so this check
    // fails on it too.
    EXPECT_TRUE(when >= before && when <= after) << "the start in UTC, ISO 8601: " << m[1];
    EXPECT_EQ(run_field(html, "screen"), "800x480");
    EXPECT_TRUE(run_field(html, "panel").starts_with("ideal: ")) << run_field(html, "panel");
    EXPECT_NE(run_field(html, "outcome").find("passed"), std::string::npos) << run_field(html, "outcome");
    EXPECT_EQ(run_field(html, "device root"), "") << "a temporary root, gone by now, is not named";
    // Each absolute path must be the output folder itself or lie inside it.
    for (const std::string &path : absolute_paths(html))
        EXPECT_TRUE(path.starts_with(out.string() + "/") || path == out.string())
            << "a path outside the report: " << path;

    const std::optional<std::filesystem::path> chromium = find_chromium();
    // The checks above count even when the browser part is skipped.
    if (!chromium) GTEST_SKIP() << "chromium is not installed: index.html is not opened in a browser";
    // the report is kept with its pictures, and the browser's picture of it beside them
    const std::filesystem::path kept = test_output("demo-report");
    // The copy outlives the scratch folder, which is removed with the test.
    std::filesystem::copy(out, kept / "report", std::filesystem::copy_options::recursive);
    const std::filesystem::path screenshot = kept / "index.png";
    std::printf("index.html as headless Chromium shows it: %s\n", screenshot.c_str());
    // The browser's profile goes into the scratch folder, and HOME points at the scratch root.
    CommandResult browser =
        run_command({chromium->string(), "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                     "--user-data-dir=" + (scratch.root() / "browser").string(), "--screenshot=" + screenshot.string(),
                     "--window-size=1280,2000", "file://" + (kept / "report" / "index.html").string()},
                    {"HOME=" + scratch.root().string()}, std::chrono::seconds(180));
    std::optional<gdi::Surface> shot = gdi::read_png(screenshot);
    // Whether the screenshot exists decides the test; the exit code and stderr are only printed to
    // explain a failure.
    ASSERT_TRUE(shot) << "no screenshot; chromium exited " << browser.exit_code << ": " << browser.err;
    EXPECT_EQ(shot->width(), 1280);
    EXPECT_EQ(shot->height(), 2000);
    std::set<gdi::Pixel> colours;
    // Every fourth pixel each way gives 320 x 500 samples; a page with text and pictures yields
    // more than 50 distinct colours.
    for (int y = 0; y < shot->height(); y += 4)
        for (int x = 0; x < shot->width(); x += 4) colours.insert(shot->at(x, y));
    EXPECT_GT(colours.size(), 50u) << "the page drawn, text and pictures, not one flat colour";
}

TEST(Demo, AMissingCalibrationProgramStopsTheRoadAndKeepsTheDevice) {
    Device device(false);
    // Boots this device on the ideal panel without NrvusbCalib.exe; the demo below is pointed at
    // it with --root.
    ASSERT_EQ(device.boot_without("NrvusbCalib.exe", {"--panel", "ideal"}).exit_code, 0);
    const std::filesystem::path out = device.root() / "pictures";
    CommandResult r =
        run_command({kCedevPath, "demo", "--root", device.root().string(), "--panel", "ideal", "--out", out.string()},
                    {}, std::chrono::seconds(300));
    // A failing step ends the demo with exit code 1.
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;

    // Index 1 is load, which must pass; index 2 is calibrate, which must fail with what it saw.
    EXPECT_NE(step_line(r.out, 1).find(" ok "), std::string::npos) << r.out;
    std::string failed = step_line(r.out, 2);
    EXPECT_NE(failed.find(" FAIL expected window \"NORVO TOUCH CALIBRAY\", saw window \"NrvusbLoader\" showing "
                          "\"Execute image file NRVSCalib.exe not exist! | OK\""),
              std::string::npos)
        << r.out;
    // Index 3 is pointer; no line for it shows the road stopped.
    EXPECT_EQ(step_line(r.out, 3), "") << "no step after the failing one";
    EXPECT_NE(r.err.find("step calibrate failed"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("kept at " + device.root().string()), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::exists(out / "03-calibrate.png")) << "the picture of what it saw";
    EXPECT_TRUE(std::filesystem::exists(out / "contact-sheet.png"));
    const std::string html = read_file(out / "index.html");
    EXPECT_NE(run_field(html, "outcome").find("FAILED</span> on panel ideal at step 03 calibrate: expected window "),
              std::string::npos)
        << run_field(html, "outcome");
    // The root the caller gave is named, marked as kept running.
    EXPECT_EQ(run_field(html, "device root"), device.root().string() + " (kept running)") << "the root given, kept";

    // The device still answers, and the loader's window is still listed.
    std::string windows = device.cedev({"windows"}).out;
    EXPECT_NE(windows.find("\"NrvusbLoader\""), std::string::npos)
        << "the device still runs as it was left: " << windows;
}

// Columns a terminal gives UTF-8 text: two for a CJK or full-width character, one for the rest.
size_t display_width(const std::string &line) {
    size_t columns = 0;
    for (size_t i = 0; i < line.size();) {
        const unsigned char lead = line[i];
        // The lead byte gives the sequence length; the mask 0x7F >> length keeps its payload bits:
        // 0x1F for two bytes, 0x0F for three, 0x07 for four.
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        // The bound on i + k stops at a sequence cut off by the end of the string. For example,
        // the bytes E8 AE BE give 0x8, then 0x22E, then 0x8BBE, which falls in 0x2E80..0xA4CF and
        // counts as two columns.
        for (int k = 1; k < length && i + k < line.size(); ++k) c = c << 6 | (line[i + k] & 0x3F);
        const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                          (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                          (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6);
        columns += wide ? 2 : 1;
        i += length;
    }
    return columns;
}

// Every profile on an image without the calibration program: each road stops at the calibration on
// a device of its own, kept; the summary of all of them fits in 100 columns, and the report names
// each failure.
TEST(Demo, EveryProfileFailingIsSummedUpWithin100Columns) {
    Device scratch(false);
    const std::filesystem::path image = scratch.root() / "image";
    std::filesystem::create_directories(image);
    {
        // The image is copied as its manifest without the calibration program's entry, whose name
        // is the line's first tab-separated field.
        std::ifstream in(std::filesystem::path(kImageDir) / "manifest.txt");
        std::ofstream manifest(image / "manifest.txt");
        for (std::string line; std::getline(in, line);)
            if (!line.starts_with("NrvusbCalib.exe\t")) manifest << line << "\n";
    }
    const std::filesystem::path out = scratch.root() / "pictures";
    // CE_IMAGE points the demo at the edited image, and TMPDIR puts the temporary roots inside the
    // scratch folder.
    CommandResult r =
        run_command({kCedevPath, "demo", "--panel", "all", "--jobs", "2", "--out", out.string()},
                    {"CE_IMAGE=" + image.string(), "TMPDIR=" + scratch.root().string()}, std::chrono::seconds(600));
    const std::regex kept_root("kept at (\\S+) ");
    size_t kept = 0;
    // Each root reported as kept is halted, so no device outlives the test, and the roots are
    // counted.
    for (std::sregex_iterator it(r.err.begin(), r.err.end(), kept_root), end; it != end; ++it, ++kept)
        run_command({kCedevPath, "halt", "--root", (*it)[1].str()});
    const std::vector<std::string> profiles = panel::profile_names();
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_EQ(kept, profiles.size()) << "each failed road keeps its device: " << r.err;

    // The summary starts at a line beginning with "profile ".
    const size_t summary = r.out.find("\nprofile ");
    ASSERT_NE(summary, std::string::npos) << r.out;
    std::istringstream lines(r.out.substr(summary + 1));
    // Every summary line up to the "pictures:" line must fit in 100 terminal columns, with CJK
    // characters counted as two.
    for (std::string line; std::getline(lines, line) && !line.starts_with("pictures:");)
        EXPECT_LE(display_width(line), 100u) << "a line of the summary: " << line;
    for (const std::string &profile : profiles) {
        // First table: boot and load times, calibrate FAIL, and "-" for the next two steps.
        EXPECT_TRUE(std::regex_search(r.out, std::regex("\n" + profile + " +[\\d.]+ s +[\\d.]+ s +FAIL +- +-")))
            << "boot and load passed, calibrate failed, nothing after it on " << profile << ":\n"
            << r.out;
        // Second table: the result column, then "-" in the four measurement columns.
        EXPECT_TRUE(std::regex_search(r.out, std::regex("\n" + profile + " +FAIL at calibrate +- +- +- +- ")))
            << profile << ":\n"
            << r.out;
    }

    std::optional<gdi::Surface> sheet = gdi::read_png(out / "contact-sheet.png");
    ASSERT_TRUE(sheet) << "the contact sheet";
    EXPECT_LE(sheet->width(), 1920) << "the contact sheet's width";
    const std::string html = read_file(out / "index.html");
    const std::string outcome = run_field(html, "outcome");
    // The outcome must name one failure for each profile.
    EXPECT_EQ(count_of(outcome, "FAILED</span> on panel "), profiles.size()) << outcome;
    EXPECT_EQ(count_of(run_field(html, "device root"), " (kept running)"), profiles.size()) << html;
    EXPECT_TRUE(run_field(html, "panel").starts_with(std::to_string(profiles.size()) + " profiles: ")) << html;
}

}  // namespace
}  // namespace ce::test
