// cedev as a person or a script uses it: raw touches watched from the command line on every panel
// profile, several driver requests on one handle, device texts in valid JSON, pictures that only
// ever replace a picture, and the tests' command session giving what a start of cedev gives. The command line itself (options, help, errors) is cli_usage_test.cpp's.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>

#include "device_fixture.h"
#include "panel.h"

namespace ce::test {
namespace {

constexpr unsigned kStartCapture = 0xF2808;

// The raw point `cedev touch X Y` reports.
bool touch(const Device &device, int x, int y, int &raw_x, int &raw_y) {
    CommandResult r = device.cedev({"touch", std::to_string(x), std::to_string(y)});
    return r.exit_code == 0 && std::sscanf(r.out.c_str(), "touch (%*d, %*d) -> raw (%d, %d)", &raw_x, &raw_y) == 2;
}

// The lines a stream has ended so far: a line still being written is not one yet.
std::vector<std::string> whole_lines_of(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// Four touches on each profile of the panel table (a profile added there is covered here too): `cedev
// raw` prints the raw point of each as the driver captured it, and the screen point it came from.
TEST(Cli, RawPrintsTheRawPointOfEachTouchOnEveryPanelProfile) {
    for (const std::string &name : panel::profile_names()) {
        SCOPED_TRACE(name);
        const panel::Profile profile = *panel::find_profile(name);
        Device device(false);
        ASSERT_EQ(device.cedev({"boot", "--panel", name}).exit_code, 0);
        activate_driver(device);
        HostProcess raw({kCedevPath, "raw", "--count", "4", "--json"}, device.env());
        ASSERT_TRUE(wait_until([&] { return driver_requests(device, kStartCapture) >= 1; })) << raw.poll_output();
        // the screen is 800x480; a pixel is this many raw units at least, on either panel axis
        const double units = std::min(std::abs(profile.raw_x.at_end - profile.raw_x.at_start),
                                      std::abs(profile.raw_y.at_end - profile.raw_y.at_start)) / 800.0;
        const double tolerance = 1.0 + 2.0 * profile.noise / units;  // pixels the panel's noise may move a touch
        const int points[4][2] = {{100, 60}, {700, 420}, {100, 420}, {700, 60}};
        for (int i = 0; i < 4; ++i) {
            int raw_x = 0, raw_y = 0;
            ASSERT_TRUE(touch(device, points[i][0], points[i][1], raw_x, raw_y));
            // the next line is printed once the capture is armed again
            ASSERT_TRUE(wait_until([&] { return whole_lines_of(raw.poll_output()).size() > static_cast<size_t>(i); }))
                << "touch " << i << ": " << raw.poll_output();
            const nlohmann::json point = nlohmann::json::parse(whole_lines_of(raw.out())[i], nullptr, false);
            ASSERT_TRUE(point.is_object()) << raw.out();
            EXPECT_EQ(point["raw"], nlohmann::json({{"x", raw_x}, {"y", raw_y}})) << raw.out();
            ASSERT_TRUE(point["screen"].is_object()) << raw.out();
            const double miss = std::hypot(point["screen"]["x"].get<int>() - points[i][0],
                                           point["screen"]["y"].get<int>() - points[i][1]);
            EXPECT_LE(miss, tolerance) << raw.out();
        }
        EXPECT_EQ(raw.wait(std::chrono::seconds(20)), 0) << raw.out();
        // the capture ended with cedev raw's handle: the next touch moves the pointer again
        int raw_x = 0, raw_y = 0;
        ASSERT_TRUE(touch(device, 400, 240, raw_x, raw_y));
        EXPECT_GE(device.json({"pointer"})["moves"].get<int>(), 1);
    }
}

TEST(Cli, RawPrintsAsTextForAPerson) {
    Device device(false);
    ASSERT_EQ(device.cedev({"boot", "--panel", "ideal"}).exit_code, 0);
    activate_driver(device);
    HostProcess raw({kCedevPath, "raw", "--count", "1"}, device.env());
    ASSERT_TRUE(wait_until([&] { return whole_lines_of(raw.poll_output()).size() >= 1; })) << raw.poll_output();
    int raw_x = 0, raw_y = 0;
    ASSERT_TRUE(touch(device, 400, 240, raw_x, raw_y));
    EXPECT_EQ(raw.wait(std::chrono::seconds(20)), 0);
    EXPECT_EQ(whole_lines_of(raw.out()).back(),
              "raw (" + std::to_string(raw_x) + ", " + std::to_string(raw_y) + ") from screen (400, 240)")
        << raw.out();
}

// START_CAPTURE then GET_CAPTURE in one call, on one handle: the touch made while it waits is read.
TEST(Cli, IoctlMakesSeveralRequestsOnOneHandle) {
    Device device(false);
    ASSERT_EQ(device.cedev({"boot", "--panel", "ideal"}).exit_code, 0);
    activate_driver(device);
    HostProcess ioctl({kCedevPath, "ioctl", "NRV1:", "0xF2808", "0xF2804", "--out", "12", "--sleep", "3000", "--json"},
                      device.env());
    ASSERT_TRUE(wait_until([&] { return driver_requests(device, kStartCapture) >= 1; }));
    int raw_x = 0, raw_y = 0;
    ASSERT_TRUE(touch(device, 200, 100, raw_x, raw_y));
    ASSERT_EQ(ioctl.wait(std::chrono::seconds(30)), 0) << ioctl.out();
    const nlohmann::json replies = nlohmann::json::parse(ioctl.out(), nullptr, false).value("requests", nlohmann::json());
    ASSERT_TRUE(replies.is_array() && replies.size() == 2) << ioctl.out();
    EXPECT_EQ(replies[0]["code"], "0x000f2808");
    EXPECT_EQ(replies[0]["ok"], true);
    char expected[32];
    std::snprintf(expected, sizeof expected, "67160000%02x%02x%02x%02x%02x%02x%02x%02x", raw_x & 0xFF, (raw_x >> 8) & 0xFF,
                  (raw_x >> 16) & 0xFF, (raw_x >> 24) & 0xFF, raw_y & 0xFF, (raw_y >> 8) & 0xFF, (raw_y >> 16) & 0xFF,
                  (raw_y >> 24) & 0xFF);
    EXPECT_EQ(replies[1]["out"], expected) << "CALIB_STATUS_READY and the touch's raw point";

    // each request's options follow its code; a refused one makes the exit status 1
    CommandResult mixed = device.cedev({"ioctl", "NRV1:", "0xF2890", "--in", "2c01000000000000", "0xF2850", "--out", "4"});
    EXPECT_EQ(mixed.exit_code, 1);
    EXPECT_EQ(mixed.out, "0xF2890: ok, 0 bytes returned, out (none)\n"
                         "0xF2850: failed: ERROR_INVALID_PARAMETER (87), 0 bytes returned, out 00000000\n");
}

// UTF-16 of the device, Chinese, control characters and a lone surrogate: valid JSON all the same.
TEST(Cli, DeviceTextsComeOutAsValidJson) {
    Device device;
    const std::filesystem::path file = device.root() / "texts.reg";
    // "A\n\x01", a lone high surrogate, then 中 and the terminating zero, as a REG_SZ
    std::ofstream(file) << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Texts]\n"
                        << "\"名字\"=hex(1):41,00,0a,00,01,00,00,d8,2d,4e,00,00\n";
    ASSERT_EQ(device.cedev({"reg", "import", file.string()}).exit_code, 0);
    const CommandResult query = device.cedev({"reg", "query", "HKLM\\Software\\Texts", "--json"});
    const nlohmann::json document = nlohmann::json::parse(query.out, nullptr, false);
    ASSERT_FALSE(document.is_discarded()) << "not JSON: " << query.out;
    const nlohmann::json values = document.value("values", nlohmann::json());
    ASSERT_EQ(values.size(), 1u) << query.out;
    EXPECT_EQ(values[0]["name"], "名字");
    EXPECT_EQ(values[0]["data"], "A\n\x01\xEF\xBF\xBD中") << "the lone surrogate as U+FFFD";
    EXPECT_EQ(values[0]["hex"], "41000a00010000d82d4e0000");
}

// `cedev shot` renames its picture over the target: over a regular file only. Anything else that
// stands there is refused with one line and left as it was; run as root, /dev/full used to become
// a PNG.
TEST(Cli, ShotReplacesOnlyARegularFile) {
    Device device;
    const std::filesystem::path &root = device.root();
    std::filesystem::create_directory(root / "folder.png");
    std::ofstream(root / "target.png") << "kept";
    std::filesystem::create_symlink(root / "target.png", root / "link.png");
    std::ofstream(root / "old.png") << "an older picture";
    // root could replace /dev/full itself: a device of its own then stands in for it
    const std::filesystem::path device_file =
        ::geteuid() == 0 && ::mknod((root / "full.png").c_str(), S_IFCHR | 0600, ::makedev(1, 7)) == 0 ? root / "full.png"
                                                                                                      : "/dev/full";
    struct Case {
        std::filesystem::path target;
        bool replaced;
    } cases[] = {
        {device_file, false},
        {root / "folder.png", false},
        {root / "link.png", false},
        {root / "old.png", true},
        {root / "new.png", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target.string());
        struct stat before {};
        bool existed = ::lstat(c.target.c_str(), &before) == 0;
        CommandResult shot = device.cedev({"shot", c.target.string()});
        struct stat after {};
        ASSERT_EQ(::lstat(c.target.c_str(), &after), 0);
        if (c.replaced) {
            EXPECT_EQ(shot.exit_code, 0) << shot.err;
            EXPECT_TRUE(gdi::read_png(c.target).has_value()) << "not a picture";
            continue;
        }
        ASSERT_TRUE(existed);
        EXPECT_EQ(shot.exit_code, 1);
        EXPECT_EQ(shot.err, "cedev: cannot write " + c.target.string() + ": it exists and is not a regular file\n");
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
    EXPECT_EQ(read_file(root / "target.png"), "kept");
}

// The tests make their commands in children forked from one `cedev session`: each must come out as
// the same command started on its own would, its exit status, output and error alike, on a device
// that is down and on one that runs.
TEST(Cli, ASessionsCommandIsTheCommandStartedOnItsOwn) {
    Device device(false);
    const std::vector<std::vector<std::string>> down = {
        {"ps"}, {"help", "reg"}, {"nosuch"}, {"key"}, {"reg", "query", "HKLM\\Nothing"}};
    const std::vector<std::vector<std::string>> up = {
        {"windows", "--json"}, {"reg", "query", "HKLM\\Nothing"}, {"key", "NOSUCHKEY"}, {"pointer"}};
    for (bool running : {false, true}) {
        if (running) {
            ASSERT_EQ(device.cedev({"boot"}).exit_code, 0);
        }
        for (const std::vector<std::string> &words : running ? up : down) {
            std::vector<std::string> argv = {kCedevPath, words.front(), "--root", device.root().string()};
            argv.insert(argv.end(), words.begin() + 1, words.end());
            const CommandResult started = run_command(argv);
            const CommandResult forked = device.cedev(words);
            SCOPED_TRACE(argv[1] + (words.size() > 1 ? " " + words[1] : ""));
            EXPECT_EQ(forked.exit_code, started.exit_code) << forked.err;
            EXPECT_EQ(forked.out, started.out);
            EXPECT_EQ(forked.err, started.err);
        }
    }
    EXPECT_EQ(device.cedev({"halt"}).exit_code, 0);
    EXPECT_EQ(server_pid(device), 0) << "the device still runs after the session's halt";
}

}  // namespace
}  // namespace ce::test
