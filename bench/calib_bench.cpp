// The CPU cost of the calibration worker, in a process of its own (tests/programs/calibworker) on a
// booted device with the touch driver: ten seconds waiting on its event, then ten seconds polling a
// capture that no touch ends. Reports each as a share of one core, and the polls the driver received.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

extern char **environ;

namespace {

constexpr auto kWindow = std::chrono::seconds(10);
// as `cedev log --json` writes control codes
const std::string kGetCapture = "0x000f2804", kStartCapture = "0x000f2808";

std::filesystem::path g_root;

std::string run(const std::string &command) {
    std::string text;
    if (FILE *pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
        ::pclose(pipe);
    }
    return text;
}

std::string cedev(const std::string &args) {
    return run(std::string(CEDEV_PATH) + " " + args + " --root " + g_root.string() + " 2>&1");
}

size_t requests_with_code(const std::string &code) {
    const nlohmann::json document = nlohmann::json::parse(cedev("log --json"), nullptr, false);
    if (!document.is_object() || !document.contains("records") || !document["records"].is_array()) return 0;
    const nlohmann::json &log = document["records"];
    return static_cast<size_t>(std::count_if(log.begin(), log.end(), [&](const nlohmann::json &record) {
        return record["code"] == code;
    }));
}

// Time on a CPU of every thread of the process, in nanoseconds as the scheduler counts it (the clock
// ticks of /proc/PID/stat are too coarse for a process that hardly runs).
double cpu_seconds_of(pid_t pid) {
    double total = 0;
    std::error_code ec;
    for (const auto &task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        unsigned long long on_cpu_ns = 0;
        std::ifstream(task.path() / "schedstat") >> on_cpu_ns;
        total += double(on_cpu_ns) / 1e9;
    }
    return total;
}

// The worker's program with its output on a pipe; returns its pid and the pipe's read end.
pid_t start_worker(int &out_fd) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    std::string program = std::string(TEST_PROGRAMS_DIR) + "/calibworker.exe";
    char *argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    out_fd = pipe_fds[0];
    return pid;
}

bool read_until(int fd, const std::string &line, std::string &seen) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (seen.find(line + "\n") == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        pollfd p = {fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[256];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        seen.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

struct Window {
    double elapsed, cpu;
    size_t polls;
};

Window measure(pid_t pid) {
    size_t polls_before = requests_with_code(kGetCapture);
    double cpu_before = cpu_seconds_of(pid);
    auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(kWindow);
    double cpu = cpu_seconds_of(pid) - cpu_before;
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {elapsed, cpu, requests_with_code(kGetCapture) - polls_before};
}

void report(const char *what, const Window &w) {
    std::printf("%-22s %.1f s: %.4f s CPU, %.3f%% of one core; %zu polls (%.1f per 50 ms)\n", what, w.elapsed, w.cpu,
                100.0 * w.cpu / w.elapsed, w.polls, w.polls / (w.elapsed / 0.05));
}

}  // namespace

int main() {
    char pattern[] = "/tmp/ce-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    g_root = pattern;
    ::setenv("CE_ROOT", pattern, 1);
    cedev("boot");
    std::string activated = run(std::string(TEST_PROGRAMS_DIR) + "/drvclient.exe key activate");
    int out_fd = -1;
    pid_t pid = activated == "key ok\nactivate ok\n" ? start_worker(out_fd) : -1;
    std::string seen;
    int status = 1;
    if (pid > 0 && read_until(out_fd, "ready", seen)) {
        report("waiting on its event", measure(pid));
        cedev("key S");
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (requests_with_code(kStartCapture) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        report("polling a capture", measure(pid));
        status = 0;
    } else {
        std::fprintf(stderr, "calib_bench: no worker on a device with its driver at %s: %s\n", pattern, seen.c_str());
    }
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    cedev("halt");
    std::filesystem::remove_all(g_root);
    return status;
}
