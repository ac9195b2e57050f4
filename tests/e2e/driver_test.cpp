// The device manager and the touch driver on a booted device: the road of a calibration's requests,
// every way an activation can fail, faults on demand, and a program killed while it holds NRV1:.
#include <signal.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "device_fixture.h"

namespace ce::test {
namespace {

// The driver's key under HKLM, written with the prefix "HKLM\\" or as a .reg section.
const std::string kKey = "Drivers\\HID\\LoadClients\\Default\\Default\\Default\\nrvusb";

std::string drvclient() { return Device::program_file("drvclient").string(); }

// The codes of a JSON driver log, in order, with runs of the same code collapsed into one.
std::vector<std::string> code_runs(const nlohmann::json &log) {
    std::vector<std::string> codes;
    for (const nlohmann::json &record : log) {
        if (record["entry"] != "IOControl") continue;
        char hex[16];
        std::snprintf(hex, sizeof hex, "%X", hex32_value(record["code"]));
        if (codes.empty() || codes.back() != hex) codes.push_back(hex);
    }
    return codes;
}

// Reads the server's pid from server.lock and searches /proc/PID/maps for the file's name. A
// missing lock leaves pid 0, whose maps cannot be read, so the answer is false.
bool server_has_loaded(const Device &device, const std::string &file) {
    std::ifstream lock(device.root() / "server.lock");
    int pid = 0;
    lock >> pid;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find(file) != std::string::npos;
}

TEST(Driver, CalibrationRoadThroughTwoProcessesIsLoggedInOrder) {
    Device device;
    // This first client activates the driver, opens NRV1: and keeps the handle while the second
    // client works.
    HostProcess holder({drvclient(), "key activate open hold"}, device.env());
    ASSERT_TRUE(wait_until([&] { return holder.poll_output().find("holding") != std::string::npos; }))
        << holder.poll_output();
    EXPECT_EQ(holder.poll_output(), "key ok\nactivate ok\nopen ok\nholding\n");

    HostProcess user({drvclient(), "open start capture setcalib setdelay:250 getdelay close"}, device.env());
    ASSERT_TRUE(wait_until([&] { return user.poll_output().find("start ok") != std::string::npos; }))
        << user.poll_output();
    // The touch comes while the second client is capturing, so the driver takes it. The raw
    // coordinates printed here must be the ones the client captured.
    CommandResult touch = device.cedev({"touch", "200", "120"});
    ASSERT_EQ(touch.exit_code, 0) << touch.err;
    EXPECT_NE(touch.out.find("taken by the driver"), std::string::npos) << touch.out;
    ASSERT_EQ(user.wait(), 0);
    std::smatch raw;
    ASSERT_TRUE(std::regex_search(touch.out, raw, std::regex("raw \\((-?[0-9]+), (-?[0-9]+)\\)"))) << touch.out;
    EXPECT_EQ(user.out(), "open ok\nstart ok\ncaptured " + raw[1].str() + " " + raw[2].str() +
                              "\nsetcalib ok\nsetdelay ok\ndelay 250\nclose ok\n");

    // the holder dies with NRV1: open; the driver goes on serving the next program
    kill(holder.pid(), SIGKILL);
    holder.wait();
    // The new process reads 250, the delay set by the killed client's predecessor, so the driver's
    // state outlives the killed holder.
    CommandResult next = run_command({drvclient(), "open getdelay close"}, device.env());
    EXPECT_EQ(next.out, "open ok\ndelay 250\nclose ok\n") << next.err;
    // Opens falls to 0 once no process holds NRV1:; it is polled because that can take a moment.
    EXPECT_TRUE(wait_until([&] {
        const nlohmann::json devices = device.devices();
        return !devices.empty() && devices[0]["opens"] == 0;
    }));

    ASSERT_EQ(device.cedev({"device", "deactivate", "NRV1:"}).exit_code, 0);
    const nlohmann::json log = device.driver_log();
    // The distinct request codes, in order, that both clients' calls must leave in the log.
    const std::vector<std::string> expected = {"F2808", "F2804", "F280C", "F2890", "F2850"};
    std::vector<std::string> got = code_runs(log);
    EXPECT_EQ(got, expected) << log.dump();
    bool delay_set = false, capture_seen = false;
    for (const nlohmann::json &record : log) {
        // Looks in the whole log for the exact input bytes of the setdelay request, and for a poll
        // output that begins with the capture.
        delay_set |= record["in"] == "fa00000000000000";
        capture_seen |= record["out"].get<std::string>().starts_with("67160000");
    }
    EXPECT_TRUE(delay_set) << "the delay set: " << log.dump();
    EXPECT_TRUE(capture_seen) << "a poll that saw the capture: " << log.dump();
    // After the deactivation, the server process no longer maps the driver's library.
    EXPECT_FALSE(server_has_loaded(device, "nrvusb.dll"));
}

TEST(Driver, EveryFailedActivationLeavesNothingBehind) {
    Device device;
    // A text file under a .dll name, for the case that cannot be loaded.
    std::ofstream(device.root() / "fs" / "Windows" / "notes.dll") << "not a shared object\n";
    std::filesystem::copy_file(std::filesystem::path(kTestProgramsDir) / "faildrv.dll",
                               device.root() / "fs" / "Windows" / "faildrv.dll");
    struct Case {
        const char *what;
        std::string values;  // the key's values in .reg form; empty: no key at all
        int error;
    } cases[] = {
        {"no key", "", 2},
        {"no Dll", "\"Prefix\"=\"NRV\"\n\"Index\"=dword:1\n", 1010},
        {"no Prefix", "\"Dll\"=\"nrvusb.dll\"\n\"Index\"=dword:1\n", 1010},
        {"no file", "\"Prefix\"=\"NRV\"\n\"Dll\"=\"nothere.dll\"\n\"Index\"=dword:1\n", 126},
        {"not loadable", "\"Prefix\"=\"NRV\"\n\"Dll\"=\"notes.dll\"\n\"Index\"=dword:1\n", 193},
        {"entry point missing", "\"Prefix\"=\"BAD\"\n\"Dll\"=\"faildrv.dll\"\n\"Index\"=dword:1\n", 127},
        {"Init returns 0", "\"Prefix\"=\"FAL\"\n\"Dll\"=\"faildrv.dll\"\n\"Index\"=dword:1\n", 31},
    };
    for (const Case &c : cases) {
        // Clears the key before each case so no case inherits values. The result is not checked,
        // because the key may not exist.
        device.cedev({"reg", "delete", "HKLM\\" + kKey});
        if (!c.values.empty()) {
            // Writes a REGEDIT4 file holding the key's section and the case's values, then imports
            // it through cedev.
            std::ofstream(device.root() / "key.reg") << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\" << kKey << "]\n" << c.values;
            ASSERT_EQ(device.cedev({"reg", "import", (device.root() / "key.reg").string()}).exit_code, 0) << c.what;
        }
        CommandResult r = run_command({drvclient(), "activate"}, device.env());
        // Each failure gives its own error code, and none may leave an active device or a mapped
        // library behind.
        EXPECT_EQ(r.out, "activate error " + std::to_string(c.error) + "\n") << c.what;
        EXPECT_EQ(device.cedev({"device", "list"}).out, "no active devices\n") << c.what;
        EXPECT_FALSE(server_has_loaded(device, "faildrv.dll")) << c.what;
        EXPECT_FALSE(server_has_loaded(device, "nrvusb.dll")) << c.what;
    }
    // the name is taken by a first activation; an unknown handle is refused
    EXPECT_EQ(run_command({drvclient(), "key activate activate"}, device.env()).out,
              "key ok\nactivate ok\nactivate error 183\n");
    // A new process without a device handle asks to deactivate and gets error 6.
    EXPECT_EQ(run_command({drvclient(), "deactivate"}, device.env()).out, "deactivate error 6\n");
}

TEST(Driver, HandlesOnADeactivatedDeviceFailCleanly) {
    Device device;
    // waitgo prints "waiting" and pauses the client while the device is deactivated; writing the
    // root's "go" file below lets it go on.
    HostProcess user({drvclient(), "key activate open getdelay waitgo getdelay start close"}, device.env());
    ASSERT_TRUE(wait_until([&] { return user.poll_output().find("waiting") != std::string::npos; }))
        << user.poll_output();
    ASSERT_EQ(device.cedev({"device", "deactivate", "NRV1:"}).exit_code, 0);
    std::ofstream(device.root() / "go") << "go\n";
    EXPECT_EQ(user.wait(), 0);
    // Once the device is gone, requests on the old handle fail with 1617, but close still
    // succeeds.
    EXPECT_EQ(user.out(), "key ok\nactivate ok\nopen ok\ndelay 0\nwaiting\ngetdelay error 1617\n"
                          "start error 1617\nclose ok\n");
    EXPECT_EQ(device.cedev({"device", "list"}).out, "no active devices\n");
}

TEST(Driver, FaultsMakeTheirCallFail) {
    Device device;
    ASSERT_EQ(run_command({drvclient(), "key activate"}, device.env()).out, "key ok\nactivate ok\n");
    struct Case {
        std::string fault, steps, expected;
    } cases[] = {
        {"device.activate", "activate", "activate error 31\n"},
        {"device.open", "open", "open error 31\n"},
        {"driver.ioctl.f2850", "open setdelay:5 getdelay", "open ok\nsetdelay ok\ngetdelay error 31\n"},
    };
    // Each fault is set, tried and cleared, so the next case starts without it.
    for (const Case &c : cases) {
        ASSERT_EQ(device.cedev({"fault", "set", c.fault}).exit_code, 0) << c.fault;
        EXPECT_EQ(run_command({drvclient(), c.steps}, device.env()).out, c.expected) << c.fault;
        ASSERT_EQ(device.cedev({"fault", "clear", c.fault}).exit_code, 0) << c.fault;
    }
    EXPECT_EQ(device.cedev({"fault", "set", "device.deactivate"}).exit_code, 0);
    // With the device.deactivate fault set, the deactivation is refused with exit 1, and the list
    // shows that fault alone.
    CommandResult refused = device.cedev({"device", "deactivate", "NRV1:"});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(device.cedev({"fault", "list"}).out, "device.deactivate\n");
    // "fault clear" with no name clears everything, after which the deactivation succeeds; an
    // unknown fault name is refused with 1.
    EXPECT_EQ(device.cedev({"fault", "clear"}).exit_code, 0);
    EXPECT_EQ(device.cedev({"device", "deactivate", "NRV1:"}).exit_code, 0);
    EXPECT_EQ(device.cedev({"fault", "set", "bogus"}).exit_code, 1);
}

// cedev ioctl opens a handle of its own and reports each request as JSON under a version and the
// device's name.
TEST(Driver, CedevIoctlOnAHandleOfItsOwn) {
    Device device;
    ASSERT_EQ(run_command({drvclient(), "key activate"}, device.env()).out, "key ok\nactivate ok\n");
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {{"NRV1:", "0xF2890", "--in", "2c01000000000000"},
         R"({"code": "0x000f2890", "ok": true, "error": null, "returned": 0, "out": ""})"},
        {{"NRV1:", "0xF2850", "--out", "8"},
         R"({"code": "0x000f2850", "ok": true, "error": null, "returned": 8, "out": "2c01000000000000"})"},
        {{"NRV1:", "0xF2850", "--out", "4"},
         R"({"code": "0x000f2850", "ok": false, "error": {"code": 87, "name": "ERROR_INVALID_PARAMETER"}, "returned": 0, "out": "00000000"})"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args{"ioctl"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const nlohmann::json expected = {{"version", 1}, {"device", "NRV1:"}, {"requests", {nlohmann::json::parse(c.expected)}}};
        EXPECT_EQ(device.json(args), expected) << c.args[1];
    }
}

}  // namespace
}  // namespace ce::test

namespace ce::test {
namespace {

// -1, -1 means the pointer's position was not reported.
struct Pointer {
    int x = -1, y = -1;
};

// Reads cedev pointer as JSON. Without a "position" member it returns -1, -1.
Pointer pointer_of(const Device &device) {
    const nlohmann::json out = device.json({"pointer"});
    Pointer p;
    if (out.contains("position")) p = {out["position"]["x"], out["position"]["y"]};
    return p;
}

// Touches at x, y and parses the raw coordinates from the output. {0, 0} comes back when no "raw
// (...)" appears.
std::pair<int, int> raw_of_touch(const Device &device, int x, int y) {
    std::string out = device.cedev({"touch", std::to_string(x), std::to_string(y)}).out;
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("raw \\((-?[0-9]+), (-?[0-9]+)\\)"))) return {0, 0};
    return {std::stoi(m[1]), std::stoi(m[2])};
}

// Little-endian hex of a 32-bit value, lowest byte first: 300 = 0x12C gives "2c010000", and -1
// gives "ffffffff".
std::string le32(int32_t v) {
    char text[9];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, (v >> 24) & 0xFF);
    return text;
}

// A mirrored panel: before calibration the pointer lands on the other side; after a record made from
// the panel's corners it follows the finger, and the range is written where the settings program reads it.
TEST(Driver, PointerFollowsTheFingerOnlyAfterCalibration) {
    Device device(false);
    ASSERT_EQ(device.cedev({"boot", "--panel", "mirror-x"}).exit_code, 0);
    ASSERT_EQ(run_command({drvclient(), "key activate"}, device.env()).out, "key ok\nactivate ok\n");

    raw_of_touch(device, 100, 100);
    Pointer before = pointer_of(device);
    // The panel mirrors x, so before calibration the pointer must land more than 300 pixels from
    // the finger.
    EXPECT_GT(std::abs(before.x - 100), 300) << "an uncalibrated mirrored panel must miss: " << before.x;

    // Touches the four corners of the 800 x 480 screen and keeps the raw coordinates of each.
    auto tl = raw_of_touch(device, 0, 0), br = raw_of_touch(device, 799, 479);
    auto bl = raw_of_touch(device, 0, 479), tr = raw_of_touch(device, 799, 0);
    // Averages the raw edges: left from tl and bl x, top from tl and tr y, right from br and tr x,
    // bottom from br and bl y; e.g. x values 3900 and 3880 give 3890. Two zeros and the four
    // corner pairs follow, 14 values in all.
    std::string record = le32((tl.first + bl.first) / 2) + le32((tl.second + tr.second) / 2) +
                         le32((br.first + tr.first) / 2) + le32((br.second + bl.second) / 2) + le32(0) + le32(0);
    for (auto corner : {tl, br, bl, tr}) record += le32(corner.first) + le32(corner.second);
    CommandResult set = device.cedev({"ioctl", "NRV1:", "0xF280C", "--in", record});
    ASSERT_EQ(set.exit_code, 0) << set.out << set.err;

    // After the record is set, the pointer must be within 8 pixels of the finger (x and y
    // distances added) at three points.
    for (auto [x, y] : {std::pair{100, 100}, std::pair{400, 240}, std::pair{700, 400}}) {
        raw_of_touch(device, x, y);
        Pointer after = pointer_of(device);
        EXPECT_LE(std::abs(after.x - x) + std::abs(after.y - y), 8) << "finger at " << x << "," << y
                                                                   << ", pointer at " << after.x << "," << after.y;
    }
    // The Calib value in this key must hold four 4-digit hex numbers followed by three zeros.
    CommandResult calib = device.cedev(
        {"reg", "query", "HKLM\\Drivers\\HID\\LoadClients\\58066_1\\Default\\Default\\nrvusb", "Calib"});
    EXPECT_TRUE(std::regex_search(calib.out, std::regex("\"0x[0-9A-F]{4},0x[0-9A-F]{4},0x[0-9A-F]{4},0x[0-9A-F]{4},"
                                                        "0x0000,0x0000,0x0000\"")))
        << calib.out;
}

}  // namespace
}  // namespace ce::test
