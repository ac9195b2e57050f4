// Many devices on one machine, as a test farm or a CI matrix of panel profiles holds them: boots N
// devices at once (32 unless told), times each boot, measures each idle server's memory (resident
// and proportional, the screen included) and each new root's disk, then runs a calibration on every
// device at once (the driver activated, the calibration program's four targets touched, its question
// answered with OK, the record seen by the driver) and halts them. Exits 1 unless every device passed.
//
//   many_devices_bench [DEVICES] [--cedev PATH]...
//
// Given several cedev binaries (a build before a change and one after), each round boots the devices
// with each binary in turn, one batch after the other, so that both sides see the same machine.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kernel/connection.h"
#include "screen/screen_memory.h"
#include "protocol/socket.h"
#include "winuser.h"

extern char **environ;

namespace {

namespace protocol = ce::protocol;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// These are compared with the code of the driver log's IOControl records: the first is counted to
// know that the capture for a target has begun, and the second is looked for once the calibration
// program has ended.
constexpr unsigned kStartCapture = 0xF2808, kSetCalib = 0xF280C;
// This is compared with a screen pixel masked to its low 24 bits, so the pixel's top byte never
// matters.
constexpr uint32_t kTargetOrange = 0xFF8040;

// The child gets this process's environment followed by the extra entries, with stdout and stderr
// on /dev/null and stdin inherited. Because posix_spawn does no PATH search, args[0] must be a
// path. Returns -1 when the spawn fails.
pid_t spawn_quiet(const std::vector<std::string> &args, const std::vector<std::string> &extra_env = {}) {
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) env.emplace_back(*e);
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    std::vector<char *> argv, envp;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    for (const std::string &e : env) envp.push_back(const_cast<char *>(e.c_str()));
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Returns -1 when the spawn or the wait fails or the child was ended by a signal, and the child's
// exit status otherwise.
int run_quiet(const std::vector<std::string> &args, const std::vector<std::string> &extra_env = {}) {
    pid_t pid = spawn_quiet(args, extra_env);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// For an even count this takes the upper of the two middle values: {4, 1, 3, 2} sorts to {1, 2, 3,
// 4}, index 2, giving 3. An empty list gives 0.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double largest(const std::vector<double> &values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// The pid the root's lock names: its server.
pid_t server_of(const std::filesystem::path &root) {
    // The first number in the lock file is taken as the pid. A missing or unreadable lock leaves
    // 0, and the /proc readers below then find no file and return their empty values.
    std::ifstream lock(root / "server.lock");
    long pid = 0;
    lock >> pid;
    return static_cast<pid_t>(pid);
}

double seconds_of(const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

// User and system time a process has spent, from /proc, in milliseconds.
double cpu_ms(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // No ')' means nothing was read, for example because the process has gone, so 0 is returned.
    // Parsing starts two characters after the last ')', past ") ", because the command name inside
    // the parentheses may hold spaces or ')'.
    if (text.rfind(')') == std::string::npos) return 0;
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string skip;
    // The eleven fields from state to cmajflt are skipped, which leaves utime and stime next.
    for (int i = 0; i < 11; ++i) fields >> skip;
    unsigned long long user = 0, system = 0;
    fields >> user >> system;
    // Converts clock ticks to milliseconds: 250 ticks at 100 per second give 2500 ms.
    return double(user + system) * 1000 / double(::sysconf(_SC_CLK_TCK));
}

// A field of /proc/PID/smaps_rollup in KiB (Rss:, Pss:).
long rollup_kib(pid_t pid, const std::string &field) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);)
        if (line.starts_with(field)) return std::atol(line.c_str() + field.size());
    return -1;
}

// The bytes a folder takes on disk, its files' blocks (links not followed).
uint64_t disk_bytes(const std::filesystem::path &folder) {
    uint64_t total = 0;
    std::error_code ec;
    // Advancing with an error code makes an unreadable entry end the walk rather than throw, and
    // what was counted so far is returned.
    for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        struct stat status {};
        // lstat keeps symlinks from being followed, and links and sockets are left out. st_blocks
        // counts 512-byte units, so 8 blocks add 4096 bytes.
        if (::lstat(it->path().c_str(), &status) == 0 && !S_ISLNK(status.st_mode) && !S_ISSOCK(status.st_mode))
            total += uint64_t(status.st_blocks) * 512;
    }
    return total;
}

// Runs a calibration on the device as a person would; empty when it passed, else what went wrong.
std::string calibrate(const std::string &cedev, const std::filesystem::path &root, const std::string &drvclient) {
    // The driver client runs with CE_ROOT pointing at this root, so it is this device's driver
    // that is activated.
    if (run_quiet({drvclient, "key activate"}, {"CE_ROOT=" + root.string()}) != 0) return "the driver did not activate";
    protocol::UniqueFd fd = protocol::connect_unix(protocol::socket_path(root));
    if (!fd) return "no server answers";
    ce::ServerConnection connection(std::move(fd));
    // The greeting is sent before any other request on this connection.
    if (!connection.call(protocol::HelloRequest{u"many_devices_bench", 1})) return "no greeting";
    std::string error;
    auto screen = ce::screen::ScreenMemory::open(root / "screen", &error);
    if (!screen) return "no screen: " + error;
    // Each call fetches the driver log from its start and counts every capture started so far, so
    // the count only grows during one run of the program.
    auto captures = [&] {
        int count = 0;
        if (auto log = connection.call(protocol::DriverLogRequest{0}))
            for (const protocol::DriverLogRecord &r : log->records) count += r.entry == u"IOControl" && r.code == kStartCapture;
        return count;
    };
    auto pixel = [&](int x, int y) {
        // The screen's lock is held only while one pixel is read.
        ce::screen::ScreenMemory::Lock lock(*screen);
        return screen->pixels()[y * (screen->stride() / 4) + x] & 0xFFFFFF;
    };
    // /dev/null is handed to the program as its stdin, stdout and stderr, and this process's own
    // descriptor is closed once the call returns.
    const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const int stdio[] = {devnull, devnull, devnull};
    auto started = connection.call(protocol::CreateProcessRequest{u"\\Windows\\NrvusbCalib.exe", u""}, stdio);
    ::close(devnull);
    if (!started || started->error) return "the calibration program did not start";
    // The targets are touched in this order at these screen points; each point is also where that
    // target's orange pixel is checked.
    const int targets[4][2] = {{200, 120}, {600, 360}, {200, 360}, {600, 120}};
    for (int i = 0; i < 4; ++i) {
        auto deadline = Clock::now() + 120s;
        // Target i counts as ready only when its pixel is orange and at least i+1 captures have
        // started. The touch therefore goes to a capture the driver is running, and not just to a
        // painted target. Each target gets 120 s.
        while (!(pixel(targets[i][0], targets[i][1]) == kTargetOrange && captures() >= i + 1)) {
            if (Clock::now() > deadline) return "target " + std::to_string(i + 1) + " was not shown and captured";
            std::this_thread::sleep_for(20ms);
        }
        if (!connection.call(protocol::TouchRequest{uint32_t(targets[i][0]), uint32_t(targets[i][1]), 0}))
            return "the touch was not taken";
    }
    // the question's OK, once its dialog is up
    if (run_quiet({cedev, "wait", "--root", root.string(), "--window", "校准确认", "--timeout", "120"}) != 0)
        return "no question after the four targets";
    // Enter answers the question with its OK button.
    connection.call(protocol::KeyRequest{VK_RETURN, 1, 1});
    // The wait on the program's end is limited to 120000 ms.
    auto ended = connection.call(protocol::WaitProcessRequest{started->pid, 120'000});
    if (!ended || ended->error != 0) return "the calibration program did not end";
    if (ended->exit_code != 0) return "the calibration program ended with " + std::to_string(ended->exit_code);
    auto log = connection.call(protocol::DriverLogRequest{0});
    if (!log) return "no driver log";
    // The run passes only if an IOControl record with the set-calibration code is in the log.
    for (const protocol::DriverLogRecord &r : log->records)
        if (r.entry == u"IOControl" && r.code == kSetCalib) return "";
    return "the driver received no calibration record";
}

struct Batch {
    // The boot_ms and boot_cpu_ms entries arrive in the order the boots finish, while the others
    // follow the order of the roots.
    std::vector<double> boot_ms, boot_cpu_ms, rss_kib, pss_kib, screen_kib, disk_kib, calib_s;
    int passed = 0;
    std::vector<std::string> failures;
};

Batch run_batch(const std::string &cedev, int devices, const std::string &drvclient) {
    Batch batch;
    // All devices of a batch live under one new folder, which is removed at the end.
    char pattern[] = "/tmp/ce-many-XXXXXX";
    if (!::mkdtemp(pattern)) {
        batch.failures.push_back("no temporary folder");
        return batch;
    }
    const std::filesystem::path base = pattern;
    std::vector<std::filesystem::path> roots;
    for (int i = 0; i < devices; ++i) roots.push_back(base / ("device" + std::to_string(i)));

    // every boot at once, each timed from its start to its end
    std::map<pid_t, Clock::time_point> started;
    // The start time is taken just before each spawn. A spawn that fails is not recorded, so it is
    // neither waited for nor timed.
    for (const std::filesystem::path &root : roots) {
        Clock::time_point at = Clock::now();
        pid_t pid = spawn_quiet({cedev, "boot", "--root", root.string()});
        if (pid > 0) started[pid] = at;
    }
    int booted = 0;
    while (!started.empty()) {
        int status = 0;
        struct rusage usage {};
        // wait4 on any child reaps whichever boot ends next and returns that boot's own CPU time.
        // Children that are not boots are skipped, and a failed wait, such as when no children are
        // left, ends the loop.
        pid_t pid = ::wait4(-1, &status, 0, &usage);
        if (pid < 0) break;
        auto it = started.find(pid);
        if (it == started.end()) continue;
        batch.boot_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - it->second).count());
        batch.boot_cpu_ms.push_back(seconds_of(usage.ru_utime) * 1000 + seconds_of(usage.ru_stime) * 1000);
        // Only an exit status of 0 counts as a booted device.
        booted += WIFEXITED(status) && WEXITSTATUS(status) == 0;
        started.erase(it);
    }
    if (booted != devices) batch.failures.push_back(std::to_string(devices - booted) + " boots failed");

    // idle: the servers have answered their boot and nothing runs on them
    for (const std::filesystem::path &root : roots) {
        pid_t server = server_of(root);
        // the processor time the boot cost: cedev boot's own, and its server's until now
        if (size_t i = batch.rss_kib.size(); i < batch.boot_cpu_ms.size()) batch.boot_cpu_ms[i] += cpu_ms(server);
        batch.rss_kib.push_back(double(rollup_kib(server, "Rss:")));
        batch.pss_kib.push_back(double(rollup_kib(server, "Pss:")));
        struct stat screen {};
        // A screen file that cannot be stat'ed counts as 0.
        batch.screen_kib.push_back(::stat((root / "screen").c_str(), &screen) == 0 ? double(screen.st_size) / 1024 : 0);
        batch.disk_kib.push_back(double(disk_bytes(root)) / 1024);
    }

    // a calibration on every device at once
    std::vector<std::string> outcome(roots.size());
    std::vector<double> seconds(roots.size());
    {
        // Each thread writes only its own index of outcome and seconds. The jthreads join at the
        // end of this block, so both vectors are complete when the block is left.
        std::vector<std::jthread> threads;
        for (size_t i = 0; i < roots.size(); ++i)
            threads.emplace_back([&, i] {
                auto start = Clock::now();
                outcome[i] = calibrate(cedev, roots[i], drvclient);
                seconds[i] = std::chrono::duration<double>(Clock::now() - start).count();
            });
    }
    for (size_t i = 0; i < roots.size(); ++i) {
        if (outcome[i].empty()) ++batch.passed;
        else batch.failures.push_back(roots[i].filename().string() + ": " + outcome[i]);
        batch.calib_s.push_back(seconds[i]);
    }

    std::vector<pid_t> halts;
    // All halts are started before any is waited for, so the devices stop in parallel.
    for (const std::filesystem::path &root : roots) halts.push_back(spawn_quiet({cedev, "halt", "--root", root.string()}));
    for (pid_t pid : halts) {
        int status = 0;
        if (pid > 0) ::waitpid(pid, &status, 0);
    }
    std::error_code ec;
    // A failure to remove the folder is ignored, and the batch is returned as measured.
    std::filesystem::remove_all(base, ec);
    return batch;
}

void print(const std::string &cedev, const Batch &b, int devices) {
    std::printf("%s\n", cedev.c_str());
    std::printf("  boot, %d at once:      median %.0f ms, max %.0f ms; processor time per boot (cedev boot and\n"
                "                         its server) median %.0f ms, max %.0f ms\n",
                devices, median(b.boot_ms), largest(b.boot_ms), median(b.boot_cpu_ms), largest(b.boot_cpu_ms));
    std::printf("  idle server resident:  median %.2f MiB, max %.2f MiB (the screen's %.2f MiB included)\n",
                median(b.rss_kib) / 1024, largest(b.rss_kib) / 1024, median(b.screen_kib) / 1024);
    std::printf("  idle server, its share (Pss): median %.2f MiB, max %.2f MiB\n", median(b.pss_kib) / 1024,
                largest(b.pss_kib) / 1024);
    std::printf("  disk of a new root:    median %.0f KiB, max %.0f KiB\n", median(b.disk_kib), largest(b.disk_kib));
    std::printf("  calibration, %d at once: median %.1f s, max %.1f s; %d of %d passed\n", devices, median(b.calib_s),
                largest(b.calib_s), b.passed, devices);
    for (const std::string &failure : b.failures) std::printf("  FAILED %s\n", failure.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
    int devices = 32, rounds = 1;
    std::vector<std::string> cedevs;
    // A positive number sets the device count, --rounds is clamped to at least 1, and anything
    // else prints the usage and exits with 2. For example, "16 --cedev a --cedev b" runs 16
    // devices per batch, first with a and then with b, in each round.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--cedev" && i + 1 < argc) cedevs.push_back(argv[++i]);
        else if (arg == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::atoi(arg.c_str()) > 0) devices = std::atoi(arg.c_str());
        else {
            std::fprintf(stderr, "usage: many_devices_bench [DEVICES] [--rounds N] [--cedev PATH]...\n");
            return 2;
        }
    }
    // Without --cedev, only the built cedev is used.
    if (cedevs.empty()) cedevs.push_back(CEDEV_PATH);
    const std::string drvclient = std::string(TEST_PROGRAMS_DIR) + "/drvclient.exe";
    bool all_passed = true;
    for (int round = 1; round <= rounds; ++round) {
        for (const std::string &cedev : cedevs) {
            std::printf("round %d: ", round);
            Batch batch = run_batch(cedev, devices, drvclient);
            print(cedev, batch, devices);
            // A batch counts as passed only if every device calibrated and no failure was
            // recorded, so failed boots also fail the run.
            all_passed = all_passed && batch.passed == devices && batch.failures.empty();
        }
    }
    return all_passed ? 0 : 1;
}
