// The device's life through cedev: boot, halt, ps, run, and programs without a device.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "device_fixture.h"

namespace ce::test {
namespace {

// The first step expects "is not running", so this device starts without booting; every later step
// checks both the exit code and a phrase of the output.
TEST(DeviceLife, BootAndHaltAreIdempotentAndSayWhatTheyDid) {
    Device device(false);
    struct Step {
        std::vector<std::string> args;
        std::string expected_out;
    } steps[] = {
        {{"halt"}, "is not running"},
        {{"boot", "--screen", "240x320", "--panel", "mirror-x"}, "is running (screen 240x320, panel mirror-x)"},
        {{"boot"}, "already running"},
        {{"halt"}, "halted"},
        {{"halt"}, "is not running"},
        {{"boot"}, "is running (screen 240x320, panel mirror-x)"},
    };
    // Each step must exit 0 even when it changes nothing. The last boot gives no flags yet expects
    // 240x320 and mirror-x, so a halt keeps the settings of the boot before it.
    for (const Step &step : steps) {
        CommandResult r = device.cedev(step.args);
        EXPECT_EQ(r.exit_code, 0) << step.args[0] << ": " << r.err;
        EXPECT_NE(r.out.find(step.expected_out), std::string::npos)
            << step.args[0] << ": expected '" << step.expected_out << "', got '" << r.out << "'";
    }
    // Only after these boots does the root hold the device's file tree and its registry file.
    EXPECT_TRUE(std::filesystem::is_directory(device.root() / "fs" / "Windows"));
    EXPECT_TRUE(std::filesystem::exists(device.root() / "registry.reg"));
}

// A root of an earlier version, whose boots copied the image's programs into fs/Windows, loses
// those copies at its first boot (a stale one would come before the image's file for good) and
// keeps the rest; from then on a file the user puts there under such a name stays.
TEST(DeviceLife, ARootOfAnEarlierVersionLosesOnlyBootsCopies) {
    Device device(false);
    const std::filesystem::path windows = device.root() / "fs" / "Windows";
    std::filesystem::create_directories(windows);
    // This device.conf has no image= line. After the boot, the check below expects an
    // "image=shared" line in it.
    std::ofstream(device.root() / "device.conf") << "screen=800x480\npanel=default\n";
    std::ofstream(windows / "NrvusbCalib.exe") << "an older build's copy\n";
    // A dot-name with a suffix after the program's name; the boot must remove it just like a whole
    // copy.
    std::ofstream(windows / ".NrvusbCpl.exe.a1B2c3") << "a copy cut short\n";
    std::ofstream(windows / "notes.txt") << "the user's\n";
    // This boot is the first one for this root, and it is the boot that removes the copies.
    ASSERT_EQ(device.cedev({"boot"}).exit_code, 0);
    EXPECT_FALSE(std::filesystem::exists(windows / "NrvusbCalib.exe"));
    EXPECT_FALSE(std::filesystem::exists(windows / ".NrvusbCpl.exe.a1B2c3"));
    // A file whose name is not one of the image's programs survives the first boot.
    EXPECT_TRUE(std::filesystem::exists(windows / "notes.txt"));
    EXPECT_NE(read_file(device.root() / "device.conf").find("image=shared\n"), std::string::npos);

    // The root has already been booted once, so from here a file under the program's name belongs
    // to the user and must outlive a halt and a boot.
    std::ofstream(windows / "NrvusbCalib.exe") << "the user's own\n";
    ASSERT_EQ(device.cedev({"halt"}).exit_code, 0);
    ASSERT_EQ(device.cedev({"boot"}).exit_code, 0);
    EXPECT_EQ(read_file(windows / "NrvusbCalib.exe"), "the user's own\n");
}

// A wrong command line exits 2, a failure of the work (no device here) 1: one line either way.
TEST(DeviceLife, BadArgumentsFailWithOneLine) {
    // This device is never booted. So "ps" and "touch" fail at their work (exit 1), while the
    // other cases are refused at the command line (exit 2).
    Device device(false);
    const struct Case {
        std::vector<std::string> args;
        int exit_code;
    } cases[] = {
        {{"boot", "--screen", "12x"}, 2}, {{"boot", "--panel", "round"}, 2}, {{"bogus"}, 2},
        {{"ps"}, 1}, {{"reg", "query", "HKFOO\\x"}, 2}, {{"run"}, 2}, {{"touch", "5", "5"}, 1},
        {{"demo", "--jobs", "0"}, 2},
    };
    for (const Case &c : cases) {
        CommandResult r = device.cedev(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.args[0] << ": expected exit " << c.exit_code << ", got " << r.exit_code;
        // starts_with also rejects an empty err. Without it, an empty string would pass the
        // newline test, because find returns npos and size() - 1 wraps to npos.
        EXPECT_TRUE(r.err.starts_with("cedev: ") && r.err.find('\n') == r.err.size() - 1)
            << c.args[0] << ": expected one 'cedev: ...' line, got '" << r.err << "'";
    }
}

TEST(Programs, WithoutADeviceAProgramSaysSoAndExits1) {
    Device device(false);
    // The program is started straight on the host, not through cedev run, with only the device's
    // environment to find the device.
    CommandResult r = run_command({Device::program_file("exitwith").string(), "0"}, device.env());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("no device is running at " + device.root().string()), std::string::npos) << r.err;
    // The message must point the user to the command that boots the device.
    EXPECT_NE(r.err.find("cedev boot --root"), std::string::npos) << r.err;
}

TEST(Programs, RunWaitExitsWithTheProgramsCode) {
    Device device;
    device.install("exitwith");
    // a thread still sleeping does not keep the process alive
    for (std::string code : {"0", "7", "0xff", "3 busy"}) {
        CommandResult r = device.cedev({"run", "--wait", "exitwith", code});
        int expected = static_cast<int>(std::stoul(code, nullptr, 0));
        EXPECT_EQ(r.exit_code, expected) << "exitwith " << code << ": " << r.err;
    }
    // the device keeps all 32 bits of a code; the host's exit status only the low 8
    EXPECT_EQ(device.cedev({"run", "--wait", "exitwith", "300"}).exit_code, 300 & 0xFF);
    // ps still lists the finished runs with their full codes (300, not 44) and the device path of
    // the program.
    CommandResult ps = device.cedev({"ps"});
    for (const char *expected : {"exited (7)", "exited (300)", "\\Windows\\exitwith.exe"})
        EXPECT_NE(ps.out.find(expected), std::string::npos) << "expected '" << expected << "' in:\n" << ps.out;
}

// spawnwait starts the given command line on the device, waits for it, and prints "exit N" or
// "error N".
TEST(Programs, CreateProcessWaitAndExitCode) {
    Device device;
    device.install("exitwith");
    device.install("spawnwait");
    struct Case {
        std::string command_line, expected;
    } cases[] = {
        {"\\Windows\\exitwith.exe 9", "exit 9\n"},
        {"\\windows\\EXITWITH.EXE 70000", "exit 70000\n"},
        {"\\Windows\\nothere.exe", "error 2\n"},
    };
    // Each case goes through spawnwait, so only its printed line is compared, not cedev's exit
    // code.
    for (const Case &c : cases) {
        CommandResult r = device.cedev({"run", "--wait", "spawnwait", c.command_line});
        EXPECT_EQ(r.out, c.expected) << c.command_line << ": " << r.err;
    }
}

TEST(Programs, RunRefusesWhatIsNotAProgram) {
    Device device;
    // A text file under an .exe name, written straight into the root's file tree.
    std::ofstream(device.root() / "fs" / "Windows" / "notes.exe") << "just text\n";
    device.install("exitwith");
    struct Case {
        std::string program;
        std::string expected;
    } cases[] = {
        {"missing", "cannot start \\Windows\\missing.exe: not found"},
        {"notes", "not a program of this device"},
        {"\\Nowhere\\x.exe", "path not found"},
        // a module's name is at most MAX_PATH characters, a command line 32,767 with its terminator
        {"\\Windows\\" + std::string(300, 'x') + ".exe", "name or command line too long: ERROR_FILENAME_EXCED_RANGE (206)"},
        {"exitwith " + std::string(32767, '7'), "name or command line too long: ERROR_FILENAME_EXCED_RANGE (206)"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args{"run", "--wait"};
        // Splits the case on spaces into separate arguments. With no space left, find gives npos
        // and min clamps it to size, so the last word is still pushed. "exitwith " plus 32767
        // digits becomes two arguments.
        for (size_t at = 0; at <= c.program.size();) {
            size_t space = std::min(c.program.find(' ', at), c.program.size());
            args.push_back(c.program.substr(at, space - at));
            at = space + 1;
        }
        CommandResult r = device.cedev(args);
        // Every refusal is a failure of the work, so it exits 1. Messages show only 60 characters
        // so the long cases stay readable.
        EXPECT_EQ(r.exit_code, 1) << c.program.substr(0, 60);
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << c.program.substr(0, 60) << ": expected '" << c.expected
                                                               << "', got '" << r.err << "'";
    }
}

TEST(Programs, HostStartedProgramsJoinTheProcessList) {
    Device device;
    // Started on the host, the program still gives its own code, 3, to the host.
    CommandResult r = run_command({Device::program_file("exitwith").string(), "3"}, device.env());
    EXPECT_EQ(r.exit_code, 3) << r.err;
    nlohmann::json ps;
    // Polls for up to five seconds until the first entry of the device's process list is
    // exitwith.exe, stopped, with code 3.
    EXPECT_TRUE(wait_until([&] {
        ps = device.processes();
        return ps.is_array() && !ps.empty() && ps[0]["program"] == "exitwith.exe" && ps[0]["running"] == false &&
               ps[0]["exit_code"] == 3;
    }, std::chrono::seconds(5)))
        << ps.dump();
}

}  // namespace
}  // namespace ce::test
