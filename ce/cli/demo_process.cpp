/*
 * Runs programs as child processes through posix_spawn, with stdin from /dev/null and stdout and
 * stderr going to one descriptor. run_captured sends them into a pipe, reads everything until the
 * child closes it or a time limit passes, then reaps the child and returns its exit code with the
 * output. Child owns a process that runs in the background with its output appended to a log:
 * ended() polls it without blocking, and destruction stops and reaps it. self_path names this
 * executable, so the demo can run its own commands.
 */
#include "demo_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <utility>

#include "protocol/socket.h"

extern char **environ;

namespace ce::cli::demo {

namespace {

// Death by a signal is reported as 128 plus its number, so SIGKILL (9) gives 137.
int decode_status(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// Spawns argv with stdin from /dev/null and stdout and stderr on out_fd.
pid_t spawn(const std::vector<std::string> &argv_in, int out_fd, std::string *error) {
    // A copy, because posix_spawn takes an argv of non-const char pointers.
    std::vector<std::string> words = argv_in;
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out_fd, STDERR_FILENO);
    pid_t pid = -1;
    // posix_spawn, not posix_spawnp: argv[0] is used as a path, without a PATH search.
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        *error = "cannot start " + words[0] + ": " + std::strerror(rc);
        return -1;
    }
    return pid;
}

}  // namespace

std::filesystem::path self_path() {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // When /proc/self/exe cannot be read, the bare name "cedev" is used.
    return ec ? std::filesystem::path("cedev") : self;
}

Captured run_captured(const std::vector<std::string> &argv, std::chrono::milliseconds limit) {
    Captured result;
    int fds[2];
    // Both ends are close-on-exec so that other children do not inherit them; dup2 in the spawn
    // actions gives the child its copies without that flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        result.out = "cannot create a pipe";
        return result;
    }
    protocol::UniqueFd read_end(fds[0]), write_end(fds[1]);
    std::string error;
    pid_t pid = spawn(argv, write_end.get(), &error);
    // Our own write end is closed, so read sees end of file once the child and its copies close
    // theirs; without this the loop would wait for the full limit.
    write_end.reset();
    if (pid < 0) {
        result.out = error;
        return result;
    }
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Out of time: the child is killed and the output says so after whatever it printed.
        if (left.count() <= 0) {
            ::kill(pid, SIGKILL);
            result.out += "\n(killed after " + std::to_string(limit.count()) + " ms)";
            break;
        }
        pollfd p{read_end.get(), POLLIN, 0};
        // A poll timeout or an interrupted poll loops back to check the deadline again.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[4096];
        ssize_t n = ::read(read_end.get(), buffer, sizeof buffer);
        // End of file or a read error ends the capture.
        if (n <= 0) break;
        result.out.append(buffer, static_cast<size_t>(n));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exit_code = decode_status(status);
    return result;
}

std::optional<Child> Child::start(const std::vector<std::string> &argv, const std::filesystem::path &log,
                                  std::string *error) {
    // Appended, so repeated starts keep earlier output.
    protocol::UniqueFd out(::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (!out) {
        *error = "cannot write " + log.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    pid_t pid = spawn(argv, out.get(), error);
    if (pid < 0) return std::nullopt;
    return Child(pid);
}

// The moved-from Child gets pid -1, so its destructor leaves the process alone.
Child::Child(Child &&other) noexcept : pid_(std::exchange(other.pid_, -1)), exit_code_(other.exit_code_) {}

Child::~Child() {
    // Nothing to do for a moved-from Child or one whose exit ended() has already collected.
    if (pid_ < 0 || exit_code_) return;
    ::kill(pid_, SIGTERM);
    // a view that ignores SIGTERM is not left behind
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    // Polls every 10 ms for up to 5 s after SIGTERM, then kills and reaps.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::optional<int> Child::ended() {
    if (pid_ < 0 || exit_code_) return exit_code_;
    int status = 0;
    // The exit code is kept, so the process is reaped once and later calls return the same value.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) exit_code_ = decode_status(status);
    return exit_code_;
}

}  // namespace ce::cli::demo
