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

const std::string kKey = "Drivers\\HID\\LoadClients\\Default\\Default\\Default\\nrvusb";

std::string drvclient() { return Device::program_file("drvclient").string(); }

// The codes of a JSON driver log, in order, with runs of the same code collapsed into one.
std::vector<std::string> code_runs(const std::string &json) {
    std::vector<std::string> codes;
    std::regex code("\"code\": ([0-9]+)");
    for (auto it = std::sregex_iterator(json.begin(), json.end(), code); it != std::sregex_iterator(); ++it) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(std::stoul((*it)[1])));
        if (codes.empty() || codes.back() != hex) codes.push_back(hex);
    }
    return codes;
}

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
    HostProcess holder({drvclient(), "key activate open hold"}, device.env());
    ASSERT_TRUE(wait_until([&] { return holder.poll_output().find("holding") != std::string::npos; }))
        << holder.poll_output();
    EXPECT_EQ(holder.poll_output(), "key ok\nactivate ok\nopen ok\nholding\n");

    HostProcess user({drvclient(), "open start capture setcalib setdelay:250 getdelay close"}, device.env());
    ASSERT_TRUE(wait_until([&] { return user.poll_output().find("start ok") != std::string::npos; }))
        << user.poll_output();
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
    CommandResult next = run_command({drvclient(), "open getdelay close"}, device.env());
    EXPECT_EQ(next.out, "open ok\ndelay 250\nclose ok\n") << next.err;
    EXPECT_TRUE(wait_until([&] { return device.cedev({"device", "list"}).out.find("0 open") != std::string::npos; }));

    ASSERT_EQ(device.cedev({"device", "deactivate", "NRV1:"}).exit_code, 0);
    CommandResult log = device.cedev({"log", "--json"});
    const std::vector<std::string> expected = {"F2808", "F2804", "F280C", "F2890", "F2850"};
    std::vector<std::string> got = code_runs(log.out);
    EXPECT_EQ(got, expected) << log.out;
    EXPECT_NE(log.out.find("\"in\": \"fa00000000000000\""), std::string::npos) << "the delay set: " << log.out;
    EXPECT_NE(log.out.find("\"out\": \"67160000"), std::string::npos) << "a poll that saw the capture: " << log.out;
    EXPECT_FALSE(server_has_loaded(device, "nrvusb.dll"));
}

TEST(Driver, EveryFailedActivationLeavesNothingBehind) {
    Device device;
    std::ofstream(device.root() / "fs" / "Windows" / "notes.dll") << "not a shared object\n";
    std::filesystem::copy_file(std::filesystem::path(TEST_PROGRAMS_DIR) / "faildrv.dll",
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
        device.cedev({"reg", "delete", "HKLM\\" + kKey});
        if (!c.values.empty()) {
            std::ofstream(device.root() / "key.reg") << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\" << kKey << "]\n" << c.values;
            ASSERT_EQ(device.cedev({"reg", "import", (device.root() / "key.reg").string()}).exit_code, 0) << c.what;
        }
        CommandResult r = run_command({drvclient(), "activate"}, device.env());
        EXPECT_EQ(r.out, "activate error " + std::to_string(c.error) + "\n") << c.what;
        EXPECT_EQ(device.cedev({"device", "list"}).out, "no active devices\n") << c.what;
        EXPECT_FALSE(server_has_loaded(device, "faildrv.dll")) << c.what;
        EXPECT_FALSE(server_has_loaded(device, "nrvusb.dll")) << c.what;
    }
    // the name is taken by a first activation
    EXPECT_EQ(run_command({drvclient(), "key activate activate"}, device.env()).out,
              "key ok\nactivate ok\nactivate error 183\n");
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
    for (const Case &c : cases) {
        ASSERT_EQ(device.cedev({"fault", "set", c.fault}).exit_code, 0) << c.fault;
        EXPECT_EQ(run_command({drvclient(), c.steps}, device.env()).out, c.expected) << c.fault;
        ASSERT_EQ(device.cedev({"fault", "clear", c.fault}).exit_code, 0) << c.fault;
    }
    EXPECT_EQ(device.cedev({"fault", "set", "device.deactivate"}).exit_code, 0);
    CommandResult refused = device.cedev({"device", "deactivate", "NRV1:"});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(device.cedev({"fault", "list"}).out, "device.deactivate\n");
    EXPECT_EQ(device.cedev({"fault", "clear"}).exit_code, 0);
    EXPECT_EQ(device.cedev({"device", "deactivate", "NRV1:"}).exit_code, 0);
    EXPECT_EQ(device.cedev({"fault", "set", "bogus"}).exit_code, 1);
}

TEST(Driver, CedevIoctlOnAHandleOfItsOwn) {
    Device device;
    ASSERT_EQ(run_command({drvclient(), "key activate"}, device.env()).out, "key ok\nactivate ok\n");
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {{"NRV1:", "0xF2890", "--in", "2c01000000000000", "--json"}, R"({"result": 1, "error": 0, "returned": 0, "out": ""})"},
        {{"NRV1:", "0xF2850", "--out", "8", "--json"}, R"({"result": 1, "error": 0, "returned": 8, "out": "2c01000000000000"})"},
        {{"NRV1:", "0xF2850", "--out", "4", "--json"}, R"({"result": 0, "error": 87, "returned": 0, "out": "00000000"})"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args{"ioctl"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(device.cedev(args).out, c.expected + "\n") << c.args[1];
    }
}

}  // namespace
}  // namespace ce::test
