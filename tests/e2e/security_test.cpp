// What keeps a device to itself: a private root and socket, the user check on every connection,
// device paths that never lead out of fs/, and registry imports that fail whole on hostile input.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <utility>
#include <vector>

#include "device_fixture.h"
#include "protocol/protocol.h"
#include "protocol/socket.h"
#include "winbase.h"

namespace ce::test {
namespace {

using namespace ce::protocol;

constexpr uint32_t kPathNotFound = 3;
constexpr uint32_t kAccessDenied = 5;

unsigned mode_of(const std::filesystem::path &path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return 0;
    return status.st_mode & 07777;
}

// One request on a connection of its own, introduced as a tool; nullopt when the server dropped it.
template <class Request> std::optional<typename Request::Reply> raw_call(const Device &device, const Request &request) {
    UniqueFd fd = connect_unix(socket_path(device.root()));
    Frame frame;
    if (!fd || !send_frame(fd.get(), static_cast<uint16_t>(RequestType::Hello), encode(HelloRequest{u"security", 1})) ||
        recv_frame(fd.get(), frame) != RecvResult::Ok)
        return std::nullopt;
    if (!send_frame(fd.get(), static_cast<uint16_t>(Request::type), encode(request)) ||
        recv_frame(fd.get(), frame) != RecvResult::Ok)
        return std::nullopt;
    typename Request::Reply reply;
    if (!decode(frame.payload, reply)) return std::nullopt;
    return reply;
}

TEST(Isolation, NewRootAndSocketArePrivateWhateverTheUmask) {
    Device holder(false);
    std::filesystem::path root = holder.root() / "device";
    mode_t umask_before = ::umask(0);
    CommandResult boot = run_command({kCedevPath, "boot", "--root", root.string()});
    ::umask(umask_before);
    ASSERT_EQ(boot.exit_code, 0) << boot.err;
    EXPECT_EQ(mode_of(root), 0700u) << "mode of the new root " << root;
    EXPECT_EQ(mode_of(root / "server.sock"), 0600u) << "mode of the server's socket";
    EXPECT_EQ(mode_of(root / "server.lock"), 0600u) << "mode of the server's lock";
    run_command({kCedevPath, "halt", "--root", root.string()});
}

TEST(Isolation, AnotherUsersConnectionIsDropped) {
    if (::geteuid() != 0) GTEST_SKIP() << "connecting as another user needs root; this test runs as uid " << ::geteuid();
    Device device;
    // the modes alone would stop the other user; they are loosened to reach the server's own check
    std::filesystem::path socket = socket_path(device.root());
    ASSERT_EQ(::chmod(device.root().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(socket.c_str(), 0666), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
        UniqueFd fd = connect_unix(socket);
        if (!fd) ::_exit(11);
        Frame frame;
        send_frame(fd.get(), static_cast<uint16_t>(RequestType::Hello), encode(HelloRequest{u"intruder", 1}));
        // dropped unread, the connection ends in a reset rather than a clean close
        ::_exit(recv_frame(fd.get(), frame) == RecvResult::Ok ? 12 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: setuid failed, 11: could not connect, 12: the server answered user 65534";
    EXPECT_TRUE(wait_until([&] { return device.log().find("from user 65534 refused") != std::string::npos; }))
        << "expected one log line about user 65534, log:\n" << device.log();
    EXPECT_EQ(count_of(device.log(), "from user 65534 refused"), 1u);
    EXPECT_EQ(device.cedev({"ps"}).exit_code, 0) << "the device's own user must still be served";
}

// A process of the user that holds connections open: a child that opens up to `wanted`, each
// introduced as a program, and holds those the server took until release() kills it.
class ConnectionHolder {
public:
    ConnectionHolder(const Device &device, int wanted) {
        int report[2];
        if (::pipe(report) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(report[0]);
            std::vector<UniqueFd> held;
            std::string refusal;
            for (int i = 0; i < wanted && refusal.empty(); ++i) {
                UniqueFd fd = connect_unix(socket_path(device.root()));
                Frame frame;
                send_frame(fd.get(), static_cast<uint16_t>(RequestType::Hello), encode(HelloRequest{u"holder", 0}));
                if (recv_frame(fd.get(), frame) != RecvResult::Ok) refusal = "no answer";
                else if (frame.type == kRefusedType) refusal = frame.payload;
                else held.push_back(std::move(fd));
            }
            std::string line = std::to_string(held.size()) + " " + refusal;
            if (::write(report[1], line.data(), line.size()) < 0) ::_exit(1);
            ::close(report[1]);
            for (;;) ::pause();
        }
        ::close(report[1]);
        std::string line;
        char buffer[512];
        for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) line.append(buffer, static_cast<size_t>(n));
        ::close(report[0]);
        size_t space = line.find(' ');
        if (space != std::string::npos) {
            held_ = std::stoi(line.substr(0, space));
            refusal_ = line.substr(space + 1);
        }
    }
    ConnectionHolder(const ConnectionHolder &) = delete;
    ConnectionHolder &operator=(const ConnectionHolder &) = delete;
    ~ConnectionHolder() { release(); }
    void release() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(std::exchange(pid_, -1), nullptr, 0);
    }
    pid_t pid() const { return pid_; }
    int held() const { return held_; }
    const std::string &refusal() const { return refusal_; }

private:
    pid_t pid_ = -1;
    int held_ = -1;
    std::string refusal_;
};

// Programs that leak connections lock no one out: each process hits its own bound, the refusal
// names it, and the device's tool gets in even once the user's bound is reached. The device
// allows 24 connections a process and 40 a user.
TEST(Isolation, LeakedConnectionsLockTheUserOutOfNothing) {
    Device device(false);
    std::ofstream(device.root() / "device.conf")
        << "screen=800x480\npanel=default\nmax_connections=40\nmax_connections_per_process=24\n";
    CommandResult boot = device.cedev({"boot"});
    ASSERT_EQ(boot.exit_code, 0) << boot.err;
    device.install("exitwith");
    std::string comm;
    std::getline(std::ifstream("/proc/self/comm"), comm);
    const std::string user = "user " + std::to_string(::geteuid());

    ConnectionHolder first(device, 30);
    EXPECT_EQ(first.held(), 24) << "a process takes its own bound of connections";
    EXPECT_EQ(first.refusal(), "process " + std::to_string(first.pid()) + " (" + comm +
                                   ") already holds 24 connections to the device, its limit");
    ConnectionHolder second(device, 30);
    EXPECT_EQ(second.held(), 16) << "the second process takes what is left of the user's 40";
    EXPECT_EQ(second.refusal(), user + " already holds 40 connections to the device, its limit; process " +
                                    std::to_string(first.pid()) + " (" + comm + ") holds 24 of them");

    // every seat of the user is held: the tool still gets in, for each of these in turn
    struct Case {
        std::vector<std::string> args;
        int exit_code;
    } cases[] = {
        {{"ps"}, 0},
        {{"reg", "query", "HKLM\\Drivers"}, 0},
        {{"run", "exitwith", "0"}, 0},
        {{"windows"}, 0},
    };
    for (const Case &c : cases) {
        CommandResult r = device.cedev(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << "cedev " << c.args[0] << " with the user's seats all held: " << r.err;
    }
    EXPECT_TRUE(wait_until([&] { return device.log().find("connection refused: " + user) != std::string::npos; }))
        << device.log();

    // a leak ends, its seats come back to the programs
    first.release();
    CommandResult run;
    EXPECT_TRUE(wait_until([&] { return (run = device.cedev({"run", "--wait", "exitwith", "3"})).exit_code == 3; }))
        << run.err;
    // and with every seat held again, the user can still stop their device
    ConnectionHolder third(device, 24);
    EXPECT_EQ(third.held(), 24);
    CommandResult halt = device.cedev({"halt"});
    EXPECT_EQ(halt.exit_code, 0) << "cedev halt with the user's seats all held: " << halt.err;
}

// A root that already exists is made its user's alone at boot, the folder and every file in it,
// or boot refuses with one line saying why ("cedev: cannot boot ROOT: why").
TEST(Isolation, ExistingRootIsTightenedOrRefused) {
    Device holder(false);
    struct Case {
        const char *what;
        std::function<void(const std::filesystem::path &)> make;
        std::string refused;  // after "cedev: cannot boot ROOT: "; empty: boot succeeds
        bool needs_root = false;
    } cases[] = {
        {"a 0777 root with files of mode 0644",
         [](const std::filesystem::path &root) {
             std::filesystem::create_directories(root / "fs" / "Windows");
             std::ofstream(root / "notes.txt") << "private\n";
             std::ofstream(root / "fs" / "Windows" / "data.txt") << "private\n";
             ::chmod((root / "notes.txt").c_str(), 0644);
             ::chmod((root / "fs" / "Windows" / "data.txt").c_str(), 0666);
             ::chmod((root / "fs").c_str(), 0755);
             ::chmod(root.c_str(), 0777);
         },
         ""},
        {"a file, not a folder", [](const std::filesystem::path &root) { std::ofstream(root) << "x"; },
         "it is not a folder"},
        {"a root of another user",
         [](const std::filesystem::path &root) {
             std::filesystem::create_directory(root);
             EXPECT_EQ(::chown(root.c_str(), 65534, 65534), 0);
         },
         "it belongs to user 65534, not to this user (" + std::to_string(::geteuid()) + ")", true},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needs_root && ::geteuid() != 0) continue;  // only root can give a folder away
        std::filesystem::path root = holder.root() / ("device" + std::to_string(++n));
        c.make(root);
        CommandResult boot = run_command({kCedevPath, "boot", "--root", root.string()});
        if (!c.refused.empty()) {
            EXPECT_EQ(boot.exit_code, 1);
            EXPECT_EQ(boot.err, "cedev: cannot boot " + root.string() + ": " + c.refused + "\n");
            EXPECT_FALSE(std::filesystem::exists(root / "server.sock"));
            continue;
        }
        ASSERT_EQ(boot.exit_code, 0) << boot.err;
        EXPECT_EQ(mode_of(root), 0700u);
        for (const char *file : {"notes.txt", "registry.reg", "server.log", "device.conf", "server.sock",
                                 "server.lock", "fs/Windows/data.txt"})
            EXPECT_EQ(mode_of(root / file), 0600u) << file;
        for (const char *folder : {"fs", "fs/Windows"}) EXPECT_EQ(mode_of(root / folder), 0700u) << folder;
        // the hive a write saves keeps to its owner too
        EXPECT_EQ(run_command({kCedevPath, "reg", "--root", root.string(), "set", "HKLM\\Software\\Mode", "x", "REG_DWORD", "1"}).exit_code, 0);
        EXPECT_EQ(mode_of(root / "registry.reg"), 0600u);
        EXPECT_EQ(mode_of(root / "registry.journal"), 0600u);
        run_command({kCedevPath, "halt", "--root", root.string()});
    }
}

// The root's own files are the server's: one that is a link (to a file outside the root) or not a
// file at all is refused with one line naming it, and what lies outside is neither read nor
// written. The screen is the server's memory, so links at its names are replaced, never written
// through. Without the checks the hive was read from outside, the log and 1.8 MB of screen went
// over the outside file, and a log that could not be opened failed with a bare "Permission denied".
TEST(Isolation, RootFilesThatAreLinksOrNotFilesAreRefused) {
    Device holder(false);
    const std::filesystem::path outside = holder.root() / "outside.txt";
    const std::string outside_text = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Outside]\n\"Read\"=dword:00000001\n";
    auto link_to_outside = [&](const char *name) {
        return [&, name](const std::filesystem::path &root) {
            std::filesystem::remove(root / name);
            std::filesystem::create_symlink(outside, root / name);
        };
    };
    struct Case {
        const char *what;
        std::function<void(const std::filesystem::path &)> make;  // in a root booted and halted once
        std::string refused;  // after "cedev: cannot boot ROOT: "; empty: boot succeeds
        bool needs_non_root = false;
    } cases[] = {
        {"registry.reg a link", link_to_outside("registry.reg"), "ROOT/registry.reg is a symbolic link, refused"},
        {"registry.journal a link", link_to_outside("registry.journal"), "ROOT/registry.journal is a symbolic link, refused"},
        {"server.log a link", link_to_outside("server.log"), "ROOT/server.log is a symbolic link, refused"},
        {"device.conf a link", link_to_outside("device.conf"), "ROOT/device.conf is a symbolic link, refused"},
        {"server.lock a link", link_to_outside("server.lock"), "ROOT/server.lock is a symbolic link, refused"},
        {"server.log a folder",
         [](const std::filesystem::path &root) {
             std::filesystem::remove(root / "server.log");
             std::filesystem::create_directory(root / "server.log");
         },
         "cannot open ROOT/server.log: Is a directory"},
        {"server.log read-only",
         [](const std::filesystem::path &root) { ::chmod((root / "server.log").c_str(), 0400); },
         "cannot open ROOT/server.log: Permission denied", true},
        {"screen and screen.new links", [&](const std::filesystem::path &root) {
             link_to_outside("screen")(root);
             link_to_outside("screen.new")(root);
         }, ""},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needs_non_root && ::geteuid() == 0) continue;  // root writes a read-only file all the same
        std::ofstream(outside, std::ios::trunc) << outside_text;
        std::filesystem::path root = holder.root() / ("device" + std::to_string(++n));
        ASSERT_EQ(run_command({kCedevPath, "boot", "--root", root.string()}).exit_code, 0);
        ASSERT_EQ(run_command({kCedevPath, "halt", "--root", root.string()}).exit_code, 0);
        c.make(root);
        CommandResult boot = run_command({kCedevPath, "boot", "--root", root.string()});
        if (!c.refused.empty()) {
            std::string refused = c.refused;
            if (size_t at = refused.find("ROOT"); at != std::string::npos) refused.replace(at, 4, root.string());
            EXPECT_EQ(boot.exit_code, 1);
            EXPECT_EQ(boot.err, "cedev: cannot boot " + root.string() + ": " + refused + "\n");
        } else {
            EXPECT_EQ(boot.exit_code, 0) << boot.err;
            EXPECT_EQ(run_command({kCedevPath, "shot", "--root", root.string(), (root / "shot.png").string()}).exit_code, 0)
                << "the screen must still be shown";
        }
        EXPECT_EQ(read_file(outside), outside_text) << "the file outside the root was written";
        CommandResult query = run_command({kCedevPath, "reg", "--root", root.string(), "query", "HKLM\\Software\\Outside"});
        EXPECT_NE(query.exit_code, 0) << "the outside file was read as the hive: " << query.out;
        run_command({kCedevPath, "halt", "--root", root.string()});
    }
}

// A program talks only to a server run by its own user: another user's server at the socket is
// refused on its peer credentials before a byte is sent to it.
TEST(Isolation, ServerOfAnotherUserIsNotTalkedTo) {
    if (::geteuid() != 0) GTEST_SKIP() << "a server of another user needs root; this test runs as uid " << ::geteuid();
    Device holder(false);
    std::filesystem::path root = holder.root() / "foreign";
    ASSERT_EQ(::chmod(holder.root().c_str(), 0711), 0);  // for the other user to reach its folder
    std::filesystem::create_directory(root);
    ASSERT_EQ(::chown(root.c_str(), 65534, 65534), 0);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
        std::string error;
        UniqueFd listener = listen_unix(socket_path(root), &error);
        if (!listener) ::_exit(11);
        if (::write(ready[1], "r", 1) != 1) ::_exit(13);
        UniqueFd fd(::accept(listener.get(), nullptr, nullptr));
        char byte;
        // the client must leave without a byte: a clean end of the stream
        ::_exit(fd && ::read(fd.get(), &byte, 1) == 0 ? 0 : 12);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the other user's server did not start";
    ::close(ready[0]);
    CommandResult ps = run_command({kCedevPath, "ps", "--root", root.string()});
    EXPECT_EQ(ps.exit_code, 1);
    EXPECT_EQ(ps.err, "cedev: the device server at " + socket_path(root).string() +
                          " is run by user 65534, not by this user (0); not talking to it\n");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: setuid failed, 11: could not listen, 12: the client sent a request";
}

// Every way out of fs/ through each door that takes a device path: CreateFileW and CreateProcessW
// of a program, and the "Dll" value the device manager loads. Each fails with the error shown and
// one log line naming the path; without the checks each would reach a real file outside fs/.
TEST(DevicePaths, WaysOutOfTheFileSystemAreRefused) {
    Device device;
    device.install("secprobe");
    const std::filesystem::path &root = device.root();
    const std::filesystem::path windows = root / "fs" / "Windows";
    std::ofstream(root / "secret.txt") << "outside the device\n";
    std::filesystem::copy_file(Device::program_file("exitwith"), root / "outside.exe");
    std::filesystem::copy_file(Device::image_file("nrvusb.dll"), root / "outside.dll");
    std::filesystem::create_symlink(root / "secret.txt", windows / "secret.txt");
    std::filesystem::create_symlink(root / "outside.exe", windows / "evil.exe");
    std::filesystem::create_symlink(root / "outside.dll", windows / "evil.dll");
    std::filesystem::create_symlink(root, windows / "up");

    struct Case {
        const char *what;
        std::string file, program, dll;  // secprobe's %XXXX escapes; dll is the Dll value
        std::string logged_file, logged_program, logged_dll;
        uint32_t error;
    } cases[] = {
        {"'..' above the root", "\\..\\secret.txt", "\\..\\outside.exe", "..\\..\\outside.dll", "\\..\\secret.txt",
         "\\..\\outside.exe", "\\Windows\\..\\..\\outside.dll", kPathNotFound},
        {"drive letter", "C:\\secret.txt", "C:\\outside.exe", "C:\\outside.dll", "C:\\secret.txt", "C:\\outside.exe",
         "\\Windows\\C:\\outside.dll", kPathNotFound},
        {"device namespace", "\\\\?\\C:\\secret.txt", "\\\\?\\C:\\outside.exe", "\\\\?\\C:\\outside.dll",
         "\\\\?\\C:\\secret.txt", "\\\\?\\C:\\outside.exe", "\\\\?\\C:\\outside.dll", kPathNotFound},
        {"lone surrogate", "\\Windows\\a%D800b", "\\Windows\\a%DC00b.exe", "a%D800b.dll", "\\Windows\\a\\uD800b",
         "\\Windows\\a\\uDC00b.exe", "\\Windows\\a\\uD800b.dll", kPathNotFound},
        {"link to a file outside", "\\Windows\\secret.txt", "\\Windows\\evil.exe", "evil.dll", "\\Windows\\secret.txt",
         "\\Windows\\evil.exe", "\\Windows\\evil.dll", kAccessDenied},
        {"link to a folder outside", "\\Windows\\up\\secret.txt", "\\Windows\\up\\outside.exe",
         "\\Windows\\up\\outside.dll", "\\Windows\\up\\secret.txt", "\\Windows\\up\\outside.exe",
         "\\Windows\\up\\outside.dll", kAccessDenied},
    };
    const std::string key = "HKLM\\Drivers\\Hostile";
    auto refusals = [&](const std::string &path) { return count_of(device.log(), "refused '" + path + "'"); };
    auto probe = [&](const std::string &mode, const std::string &path) {
        return run_command({Device::program_file("secprobe").string(), mode, path}, device.env()).out;
    };
    for (const Case &c : cases) {
        std::string expected = " error " + std::to_string(c.error) + "\n";
        EXPECT_EQ(probe("file", c.file), "file" + expected) << c.what << ": CreateFileW(" << c.file << ")";
        EXPECT_EQ(refusals(c.logged_file), 1u) << c.what << ": log lines naming " << c.logged_file << "\n" << device.log();

        EXPECT_EQ(probe("spawn", c.program), "spawn" + expected) << c.what << ": CreateProcessW(" << c.program << ")";
        EXPECT_EQ(refusals(c.logged_program), 1u) << c.what << ": log lines naming " << c.logged_program << "\n"
                                                   << device.log();

        // the value goes in as UTF-16 bytes, so that any unit can be written
        std::string dll_hex;
        for (size_t i = 0; i < c.dll.size(); ++i) {
            unsigned unit = static_cast<unsigned char>(c.dll[i]);
            if (c.dll[i] == '%') {
                unit = static_cast<unsigned>(std::stoul(c.dll.substr(i + 1, 4), nullptr, 16));
                i += 4;
            }
            char bytes[16];
            std::snprintf(bytes, sizeof bytes, "%02x,%02x,", unit & 0xFF, unit >> 8);
            dll_hex += bytes;
        }
        std::ofstream(root / "hostile.reg") << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Drivers\\Hostile]\n\"Prefix\"=\"NRV\"\n"
                                            << "\"Dll\"=hex(1):" << dll_hex << "00,00\n";
        ASSERT_EQ(device.cedev({"reg", "import", (root / "hostile.reg").string()}).exit_code, 0) << c.what;
        CommandResult activate = device.cedev({"device", "activate", key});
        EXPECT_EQ(activate.exit_code, 1) << c.what << ": Dll " << c.dll << " was loaded";
        EXPECT_NE(activate.err.find(" (" + std::to_string(c.error) + ");"), std::string::npos)
            << c.what << ": Dll " << c.dll << ": " << activate.err;
        EXPECT_EQ(refusals(c.logged_dll), 1u) << c.what << ": log lines naming " << c.logged_dll << "\n" << device.log();
    }

    // '/' separates folders on the device as '\' does, so a host path names a file of the device,
    // and there is none such
    EXPECT_EQ(probe("file", "/etc/passwd"), "file error 3\n");
    EXPECT_EQ(probe("spawn", "/bin/true"), "spawn error 3\n");

    // a NUL cannot pass through a program's wide string, only through a request of its own
    const std::u16string with_nul = std::u16string(u"\\Windows\\nrvusb.dll") + u'\0' + u"\\..\\..\\secret.txt";
    auto opened = raw_call(device, OpenFileRequest{with_nul, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING});
    ASSERT_TRUE(opened) << "the server dropped an open with a NUL in its path";
    EXPECT_EQ(opened->error, kPathNotFound);
    auto started = raw_call(device, CreateProcessRequest{with_nul, u""});
    ASSERT_TRUE(started) << "the server dropped a process start with a NUL in its path";
    EXPECT_EQ(started->error, kPathNotFound);
    EXPECT_EQ(refusals("\\Windows\\nrvusb.dll\\u0000\\..\\..\\secret.txt"), 2u) << device.log();

    // what lies inside fs/, through a link that stays inside, still opens
    std::filesystem::create_symlink(windows / "secprobe.exe", windows / "inside.exe");
    EXPECT_EQ(probe("file", "\\Windows\\inside.exe"), "file ok\n");
}

// Hostile .reg files through `cedev reg import` (the RegImport request): each fails with one line
// naming the line at fault, and the registry and its hive file stay exactly as they were.
TEST(RegistryImport, HostileFilesFailWholeAndChangeNothing) {
    Device device;
    const std::string head = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Hostile]\n\"ok\"=dword:1\n";
    std::string deep = "[HKEY_LOCAL_MACHINE\\Software";
    for (int i = 0; i < 10000; ++i) deep += "\\k";
    std::string deep600 = "[HKEY_LOCAL_MACHINE\\Software";
    for (int i = 0; i < 600; ++i) deep600 += "\\k";
    std::string big_value = "\"big\"=hex:";
    for (size_t i = 0; i <= (size_t{1} << 20); ++i) big_value += (i % 25 == 24) ? "00,\\\n  " : "00,";
    big_value.resize(big_value.size() - 1);

    struct Case {
        const char *what;
        std::string bad;  // the lines after head, starting on line 5
        const char *reason;
    } cases[] = {
        {"10 MB line", "\"long\"=\"" + std::string(10u << 20, 'a') + "\"", "line 5: line longer than 4 MiB"},
        {"keys nested 10000 levels", deep + "]", "line 5: key path longer than 4096 characters"},
        {"keys nested 600 levels", deep600 + "]", "line 5: key deeper than 512 levels"},
        {"value over 1 MiB", big_value, "line 5: value larger than 1 MiB"},
        {"broken escape", "\"v\"=\"a\\qb\"", "line 5: bad escape '\\q'"},
        {"broken hex byte", "\"v\"=hex:01,zz,03", "line 5: bad hex byte 'zz'"},
        {"hex past the end", "\"v\"=hex:01,02,\\", "line 5: hex list continues past the end of the file"},
        {"invalid UTF-8", "\"v\"=\"\xC3\x28\"", "line 5: invalid UTF-8"},
        {"invalid UTF-8 in a continued hex line", "\"v\"=hex:01,\\\n  \xFF", "line 5: invalid UTF-8"},
    };
    const std::filesystem::path file = device.root() / "hostile.reg";
    const std::string export_before = device.cedev({"reg", "export"}).out;
    const std::string hive_before = read_file(device.root() / "registry.reg");
    for (const Case &c : cases) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << head << c.bad << "\n";
        CommandResult r = device.cedev({"reg", "import", file.string()});
        EXPECT_EQ(r.exit_code, 1) << c.what;
        EXPECT_EQ(r.err, "cedev: " + file.string() + ", " + c.reason + "; nothing imported\n") << c.what;
        EXPECT_EQ(device.cedev({"reg", "export"}).out, export_before) << c.what << ": the registry changed";
        EXPECT_EQ(read_file(device.root() / "registry.reg"), hive_before) << c.what << ": the hive file changed";
    }
}

}  // namespace
}  // namespace ce::test
