// Files of the device through CreateFileW: how a path is judged, share modes between programs and
// within one, a killed holder freeing its file, CreateProcessW on what is not a program, and the
// registry's faults on demand.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "device_fixture.h"

namespace ce::test {
namespace {

namespace fs = std::filesystem;

std::string fileholder() { return Device::program_file("fileholder").string(); }

// \Windows\data.txt and \Windows\other.txt, and \Windows\link.txt: a second name of data.txt.
void make_files(const Device &device) {
    fs::path windows = device.root() / "fs" / "Windows";
    std::ofstream(windows / "data.txt") << "data\n";
    std::ofstream(windows / "other.txt") << "other\n";
    fs::create_hard_link(windows / "data.txt", windows / "link.txt");
}

std::string open_file(const Device &device, const std::string &path, const std::string &access,
                      const std::string &share, const std::string &disposition = "") {
    std::vector<std::string> argv{fileholder(), "open", path, access, share};
    if (!disposition.empty()) argv.push_back(disposition);
    CommandResult r = run_command(argv, device.env());
    return r.out + r.err;
}

// A fileholder that holds the file open until it is killed.
class Holder {
public:
    Holder(const Device &device, const std::string &path, const std::string &access, const std::string &share)
        : process_({fileholder(), "hold", path, access, share}, device.env()) {}
    // "held 1 0" once the open is in place, or the line that says why not.
    std::string held() {
        wait_until([&] { return process_.poll_output().find('\n') != std::string::npos; });
        return process_.poll_output();
    }
    void kill_hard() {
        kill(process_.pid(), SIGKILL);
        process_.wait();
    }

private:
    HostProcess process_;
};

TEST(Files, OneOpenIsJudgedByItsPath) {
    Device device;
    make_files(device);
    fs::create_directory(device.root() / "fs" / "Docs");
    struct Case {
        std::string path, access, share, disposition, expected;
    } cases[] = {
        {"\\Windows\\data.txt", "r", "rw", "", "open 1 0\n"},
        {"\\WINDOWS\\DATA.TXT", "rw", "0", "", "open 1 0\n"},
        {"/windows/Data.txt", "w", "r", "", "open 1 0\n"},
        {"\\Windows/data.txt", "0", "0", "", "open 1 0\n"},
        {"\\Windows\\missing.txt", "r", "rw", "", "open 0 2\n"},
        {"\\Nowhere\\data.txt", "r", "rw", "", "open 0 3\n"},
        {"\\Windows\\data.txt\\inside", "r", "rw", "", "open 0 3\n"},
        {"Windows\\data.txt", "r", "rw", "", "open 0 3\n"},
        {"\\Windows\\..\\Windows\\data.txt", "r", "rw", "", "open 0 3\n"},
        {"\\Docs", "r", "rw", "", "open 0 5\n"},
        {"\\Windows\\", "0", "rw", "", "open 0 5\n"},
        // only OPEN_EXISTING is served: CREATE_NEW, CREATE_ALWAYS, OPEN_ALWAYS, TRUNCATE_EXISTING
        {"\\Windows\\new.txt", "w", "0", "1", "open 0 50\n"},
        {"\\Windows\\data.txt", "w", "0", "2", "open 0 50\n"},
        {"\\Windows\\data.txt", "r", "0", "4", "open 0 50\n"},
        {"\\Windows\\data.txt", "w", "0", "5", "open 0 50\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(open_file(device, c.path, c.access, c.share, c.disposition), c.expected)
            << c.path << " " << c.access << " " << c.share << " " << c.disposition;
    }
    EXPECT_FALSE(fs::exists(device.root() / "fs" / "Windows" / "new.txt")) << "no disposition creates a file";
    EXPECT_EQ(fs::file_size(device.root() / "fs" / "Windows" / "data.txt"), 5u) << "no disposition truncates one";
}

// The image's programs and driver are \Windows' ROM, shared by every device: they open for reading
// and run, but no open writes them; a file the user puts in the root's \Windows under the same name
// comes first, and once it is gone the image's shows again. Boot copies nothing into the root.
TEST(Files, TheImagesFilesAreReadOnlyAndTheUsersCopyComesFirst) {
    Device device;
    const fs::path windows = device.root() / "fs" / "Windows";
    EXPECT_TRUE(fs::is_empty(windows)) << "boot copied into the root";
    struct Case {
        std::string path, access, expected;
    } cases[] = {
        {"\\Windows\\NrvusbCalib.exe", "r", "open 1 0\n"},
        {"\\WINDOWS\\nrvusbcalib.EXE", "r", "open 1 0\n"},
        {"/Windows/nrvusb.dll", "r", "open 1 0\n"},
        {"\\Windows\\NrvusbCalib.exe", "0", "open 1 0\n"},
        {"\\Windows\\NrvusbCalib.exe", "w", "open 0 5\n"},
        {"\\Windows\\NrvusbLoader.exe", "rw", "open 0 5\n"},
        {"\\NrvusbCalib.exe", "r", "open 0 2\n"},
        {"\\Windows\\Sub\\NrvusbCalib.exe", "r", "open 0 3\n"},
    };
    for (const Case &c : cases) EXPECT_EQ(open_file(device, c.path, c.access, "rw"), c.expected) << c.path << " " << c.access;
    EXPECT_TRUE(fs::is_empty(windows)) << "an open left a file in the root";

    // a program of the image runs under its \Windows name
    DialogRun loader(device, "NrvusbLoader", "NRVTouch Driver Loader");
    const nlohmann::json ps = device.processes();
    ASSERT_TRUE(ps.is_array()) << ps.dump();
    const auto running = std::find_if(ps.begin(), ps.end(), [](const nlohmann::json &p) { return p["running"] == true; });
    ASSERT_NE(running, ps.end()) << ps.dump();
    EXPECT_EQ((*running)["program"], "\\Windows\\NrvusbLoader.exe") << ps.dump();
    loader.key("ESC");
    EXPECT_TRUE(loader.ended());

    // the user's NrvusbCpl.exe (a program that ends with the code it is given) comes before the image's
    fs::copy_file(Device::program_file("exitwith"), windows / "NrvusbCpl.exe");
    EXPECT_EQ(device.cedev({"run", "--wait", "NrvusbCpl", "7"}).exit_code, 7);
    EXPECT_EQ(open_file(device, "\\Windows\\NrvusbCpl.exe", "w", "rw"), "open 1 0\n");
    fs::remove(windows / "NrvusbCpl.exe");
    EXPECT_EQ(open_file(device, "\\Windows\\NrvusbCpl.exe", "w", "rw"), "open 0 5\n");
}

// Root reads and writes whatever the mode bits say, so the host's permissions only show for others.
TEST(Files, HostPermissionsDenyAccessTheyDoNotGrant) {
    if (geteuid() == 0) GTEST_SKIP() << "root passes every permission check";
    Device device;
    make_files(device);
    fs::permissions(device.root() / "fs" / "Windows" / "data.txt", fs::perms::owner_read);
    fs::permissions(device.root() / "fs" / "Windows" / "other.txt", fs::perms::owner_write);
    struct Case {
        std::string path, access, expected;
    } cases[] = {
        {"\\Windows\\data.txt", "r", "open 1 0\n"},
        {"\\Windows\\data.txt", "w", "open 0 5\n"},
        {"\\Windows\\other.txt", "r", "open 0 5\n"},
        {"\\Windows\\other.txt", "0", "open 1 0\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(open_file(device, c.path, c.access, "rw"), c.expected) << c.path << " " << c.access;
}

TEST(Files, ShareModesDecideBetweenTwoPrograms) {
    Device device;
    make_files(device);
    struct Case {
        std::string first_access, first_share, second_path, second_access, second_share, expected;
    } cases[] = {
        {"r", "r", "\\Windows\\data.txt", "r", "r", "open 1 0\n"},
        {"r", "rw", "\\Windows\\data.txt", "w", "rw", "open 1 0\n"},
        {"rw", "rw", "\\Windows\\data.txt", "rw", "rw", "open 1 0\n"},
        {"w", "w", "\\Windows\\data.txt", "w", "w", "open 1 0\n"},
        // the held open does not share what the new one asks for
        {"r", "r", "\\Windows\\data.txt", "w", "rw", "open 0 32\n"},
        {"r", "0", "\\Windows\\data.txt", "r", "rw", "open 0 32\n"},
        // the new open does not share what the held one has
        {"r", "rw", "\\Windows\\data.txt", "w", "w", "open 0 32\n"},
        {"w", "r", "\\Windows\\data.txt", "r", "r", "open 0 32\n"},
        // an open without access conflicts with nothing
        {"r", "0", "\\Windows\\data.txt", "0", "0", "open 1 0\n"},
        {"0", "0", "\\Windows\\data.txt", "rw", "0", "open 1 0\n"},
        // one file by any name, other files untouched
        {"r", "0", "/WINDOWS/DATA.TXT", "r", "rw", "open 0 32\n"},
        {"r", "0", "\\Windows\\link.txt", "r", "rw", "open 0 32\n"},
        {"r", "0", "\\Windows\\other.txt", "r", "0", "open 1 0\n"},
    };
    for (const Case &c : cases) {
        std::string what = "held " + c.first_access + "/" + c.first_share + ", then " + c.second_path + " " +
                           c.second_access + "/" + c.second_share;
        Holder holder(device, "\\Windows\\data.txt", c.first_access, c.first_share);
        ASSERT_EQ(holder.held(), "held 1 0\n") << what;
        EXPECT_EQ(open_file(device, c.second_path, c.second_access, c.second_share), c.expected) << what;
        holder.kill_hard();
    }
}

TEST(Files, AKilledHolderFreesItsFile) {
    Device device;
    make_files(device);
    Holder holder(device, "\\Windows\\data.txt", "r", "0");
    ASSERT_EQ(holder.held(), "held 1 0\n");
    ASSERT_EQ(open_file(device, "\\Windows\\data.txt", "r", "rw"), "open 0 32\n");
    holder.kill_hard();
    std::string last;
    EXPECT_TRUE(wait_until([&] { return (last = open_file(device, "\\Windows\\data.txt", "r", "rw")) == "open 1 0\n"; }))
        << "still refused after the holder was killed: " << last;
}

TEST(Files, CloseHandleFreesTheFileWithinOneProgram) {
    Device device;
    make_files(device);
    CommandResult r = run_command({fileholder(), "reopen", "\\Windows\\data.txt", "rw", "0"}, device.env());
    EXPECT_EQ(r.out, "open 1 0\nopen 0 32\nopen 1 0\n") << "open, open while held, open after CloseHandle: " << r.err;
}

TEST(Files, CreateProcessRefusesWhatIsNotAProgram) {
    Device device;
    make_files(device);
    struct Case {
        std::string path, expected;
    } cases[] = {
        {"\\Windows\\data.txt", "error 193\n"},
        {"\\Windows", "error 5\n"},
    };
    for (const Case &c : cases) {
        CommandResult r = run_command({Device::program_file("spawnwait").string(), c.path}, device.env());
        EXPECT_EQ(r.out, c.expected) << c.path << ": " << r.err;
    }
}

// Programs' registry calls fail while a registry fault is set; cedev, a tool, still reaches the registry.
TEST(RegistryFaults, FailProgramsCallsAndWriteNothing) {
    Device device;
    std::string regwriter = Device::program_file("regwriter").string();

    ASSERT_EQ(device.cedev({"fault", "set", "registry.create"}).exit_code, 0);
    CommandResult create = run_command({regwriter, "Fault 1"}, device.env());
    EXPECT_EQ(create.exit_code, 2) << "RegCreateKeyEx was expected to fail: " << create.out;
    EXPECT_EQ(device.cedev({"reg", "query", "HKLM\\Software\\Test"}).exit_code, 1) << "the key was created";
    ASSERT_EQ(device.cedev({"fault", "clear", "registry.create"}).exit_code, 0);

    ASSERT_EQ(device.cedev({"fault", "set", "registry.set"}).exit_code, 0);
    CommandResult set = run_command({regwriter, "Fault 1"}, device.env());
    EXPECT_EQ(set.exit_code, 2) << "RegSetValueEx was expected to fail: " << set.out;
    EXPECT_EQ(device.cedev({"reg", "query", "HKLM\\Software\\Test", "Fault0000"}).exit_code, 1) << "the value was written";
    CommandResult tool = device.cedev({"reg", "set", "HKLM\\Software\\Test", "Tool", "REG_DWORD", "1"});
    EXPECT_EQ(tool.exit_code, 0) << "cedev is not a program of the device: " << tool.err;
    ASSERT_EQ(device.cedev({"fault", "clear", "registry.set"}).exit_code, 0);

    EXPECT_EQ(run_command({regwriter, "Fault 1"}, device.env()).out, "ok Fault0000\n");
}

}  // namespace
}  // namespace ce::test
