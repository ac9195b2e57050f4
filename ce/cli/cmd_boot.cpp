// cedev boot, serve and halt: the device's life.
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

#include "cli.h"
#include "image.h"
#include "panel.h"
#include "server/device_config.h"
#include "server/server.h"

extern char **environ;

namespace ce::cli {

namespace {

using namespace std::chrono_literals;

// The server's first words on its readiness pipe.
constexpr char kReady[] = "ready";
constexpr char kRunning[] = "running";

bool is_running(const std::filesystem::path &root) {
    return static_cast<bool>(protocol::connect_unix(protocol::socket_path(root)));
}

std::string why(int error) { return error == ELOOP ? "it is a symbolic link, refused" : std::strerror(error); }

// A file of the root, never through a link, and only a regular file.
protocol::UniqueFd open_root_file(const std::filesystem::path &file, int flags, std::string *error) {
    protocol::UniqueFd fd(::open(file.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    struct stat status {};
    if (!fd && errno == ELOOP) *error = file.string() + " is a symbolic link, refused";
    else if (!fd) *error = "cannot open " + file.string() + ": " + std::strerror(errno);
    else if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
        *error = file.string() + " is not a regular file", fd.reset();
    return fd;
}

// The pid the lock file names, if that process holds the lock file open: the server that runs.
pid_t lock_holder(int lock) {
    char text[32] = {};
    ssize_t n = ::pread(lock, text, sizeof text - 1, 0);
    long pid = n > 0 ? std::strtol(text, nullptr, 10) : 0;
    struct stat file {};
    if (pid <= 0 || pid > INT32_MAX || ::fstat(lock, &file) != 0) return 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && it != end;
         it.increment(ec)) {
        struct stat held {};
        if (::stat(it->path().c_str(), &held) == 0 && held.st_dev == file.st_dev && held.st_ino == file.st_ino)
            return static_cast<pid_t>(pid);
    }
    return 0;
}

// Starts "cedev serve" in its own session, handing it the root's lock this boot holds; its answer
// comes back on a pipe.
std::string start_server(const std::filesystem::path &root, protocol::UniqueFd lock) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) fail("cannot create a pipe");
    protocol::UniqueFd read_end(pipe_fds[0]), write_end(pipe_fds[1]);
    std::filesystem::path log = root / "server.log";
    std::string error;
    protocol::UniqueFd log_fd = open_root_file(log, O_WRONLY | O_CREAT | O_APPEND, &error);
    if (!log_fd) fail("cannot boot " + root.string() + ": " + error);

    // above the numbers they go to, so that no dup2 below overwrites the source of a later one
    for (protocol::UniqueFd *fd : {&write_end, &log_fd, &lock}) {
        fd->reset(::fcntl(fd->get(), F_DUPFD_CLOEXEC, 10));
        if (!*fd) fail("cannot start the server: " + std::string(std::strerror(errno)));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, log_fd.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, log_fd.get(), STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, write_end.get(), 3);
    posix_spawn_file_actions_adddup2(&actions, lock.get(), 4);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);

    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string root_text = root.string();
    std::vector<char *> argv{self.data(), const_cast<char *>("serve"), const_cast<char *>("--root"),
                             root_text.data(), const_cast<char *>("--ready-fd"), const_cast<char *>("3"),
                             const_cast<char *>("--lock-fd"), const_cast<char *>("4"), nullptr};
    pid_t pid;
    int rc = posix_spawn(&pid, self.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) fail("cannot start the server: " + std::string(std::strerror(rc)));
    write_end.reset();
    // the server holds the lock now; should it end at start, the lock goes with it
    lock.reset();
    std::string answer;
    auto deadline = std::chrono::steady_clock::now() + 30s;
    char buffer[512];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) fail("the server did not start within 30 s; see " + log.string());
        pollfd p{read_end.get(), POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        ssize_t n = ::read(read_end.get(), buffer, sizeof buffer);
        if (n <= 0) break;
        answer.append(buffer, static_cast<size_t>(n));
    }
    return answer;
}

std::optional<std::pair<int, int>> parse_screen(const std::string &text) {
    int w = 0, h = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &tail) != 2) return std::nullopt;
    if (w < 64 || h < 64 || w > 4096 || h > 4096) return std::nullopt;
    return std::make_pair(w, h);
}

std::string profile_list() {
    std::string list;
    for (const std::string &name : panel::profile_names()) list += (list.empty() ? "" : ", ") + name;
    return list;
}

}  // namespace

int cmd_boot(Args &args) {
    std::filesystem::path root = take_root(args);
    std::optional<std::string> screen_text = args.option("--screen");
    BootSettings settings;
    settings.panel = args.option("--panel");
    args.done();
    if (screen_text && !(settings.screen = parse_screen(*screen_text)))
        usage_error("bad --screen '" + *screen_text + "': give WIDTHxHEIGHT, each from 64 to 4096", "boot");
    if (settings.panel && !panel::find_profile(*settings.panel))
        usage_error("unknown --panel '" + *settings.panel + "' (" + profile_list() + ")", "boot");

    std::string error;
    if (!make_root(root, &error)) fail("cannot boot " + root.string() + ": " + error);
    // One boot at a time prepares the root and starts its server, the one that holds the lock;
    // the running server holds it for as long as it runs.
    std::filesystem::path lock_path = root / "server.lock";
    protocol::UniqueFd lock = open_root_file(lock_path, O_RDWR | O_CREAT, &error);
    if (!lock) fail("cannot boot " + root.string() + ": " + error);
    auto deadline = std::chrono::steady_clock::now() + 30s;
    for (;;) {
        if (is_running(root)) {
            std::printf("device at %s is already running\n", root.c_str());
            return 0;
        }
        if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) break;
        // held: a server that runs (it names itself once it listens), or another boot under way
        if (pid_t pid = lock_holder(lock.get()); pid != 0 && !is_running(root))
            fail("cannot boot " + root.string() + ": its server runs (pid " + std::to_string(pid) +
                 ") but its socket is gone: cedev halt, then boot");
        if (std::chrono::steady_clock::now() > deadline)
            fail("cannot boot " + root.string() + ": another boot has held " + lock_path.string() + " for 30 s");
        std::this_thread::sleep_for(10ms);
    }
    if (!prepare_root(root, settings, &error)) fail("cannot boot " + root.string() + ": " + error);
    std::string answer = start_server(root, std::move(lock));
    if (answer.starts_with(kRunning)) {
        std::printf("device at %s is already running\n", root.c_str());
        return 0;
    }
    if (!answer.starts_with(kReady)) {
        if (answer.empty()) answer = "the server ended at start; see " + (root / "server.log").string();
        fail("cannot boot " + root.string() + ": " + answer);
    }
    server::DeviceConfig config = server::read_config(root);
    std::printf("device at %s is running (screen %dx%d, panel %s)\n", root.c_str(), config.width, config.height,
                config.panel.c_str());
    return 0;
}

namespace {

std::atomic<server::Server *> g_serving{nullptr};

// SIGTERM and SIGINT halt the server as a HaltRequest would; halt() only stores a flag and shuts
// the listening socket, both safe in a signal handler.
void halt_on_signal(int) {
    if (server::Server *server = g_serving.load()) server->halt();
}

}  // namespace

int cmd_serve(Args &args) {
    std::filesystem::path root = take_root(args);
    std::optional<std::string> ready = args.option("--ready-fd");
    std::optional<std::string> lock = args.option("--lock-fd");
    args.done();
    protocol::UniqueFd ready_fd(ready ? std::atoi(ready->c_str()) : -1);
    auto answer = [&](const std::string &text) {
        if (!ready_fd) return;
        ssize_t ignored = ::write(ready_fd.get(), text.data(), text.size());
        (void)ignored;
        ready_fd.reset();
    };
    // a thread per connection would otherwise spread the heap over an arena per core pair, which
    // stays resident after the crowd has gone; the server waits on sockets and disk, not on malloc
    ::mallopt(M_ARENA_MAX, 2);
    server::Server server(root, device_image());
    if (lock) server.adopt_lock(protocol::UniqueFd(std::atoi(lock->c_str())));
    std::string error;
    bool running = false;
    if (!server.start(&error, &running)) {
        answer(running ? kRunning : error);
        std::fprintf(stderr, "cedev serve: %s\n", error.c_str());
        return running ? 0 : 1;
    }
    g_serving = &server;
    struct sigaction action {};
    action.sa_handler = halt_on_signal;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    answer(kReady);
    server.run();
    std::fflush(nullptr);
    // connection threads may still be blocked in reads; end without unwinding them
    ::_exit(0);
}

int cmd_halt(Args &args) {
    std::filesystem::path root = take_root(args);
    args.done();
    std::filesystem::path lock_path = root / "server.lock";
    protocol::UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (!lock && errno != ENOENT) fail("cannot halt " + root.string() + ": cannot open " + lock_path.string() + ": " + why(errno));
    // The server is found by the lock it holds, not by its socket, which may have been removed
    // behind its back; asked through the socket when it can be, else told with SIGTERM.
    bool asked = false, signalled = false;
    auto deadline = std::chrono::steady_clock::now() + 15s;
    while (lock && ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (!asked && is_running(root)) {
            call_or_fail(root, protocol::HaltRequest{});
            asked = true;
        } else if (!asked && !signalled) {
            if (pid_t pid = lock_holder(lock.get()); pid != 0 && ::kill(pid, SIGTERM) == 0) signalled = true;
        }
        if (std::chrono::steady_clock::now() > deadline) fail("the device at " + root.string() + " did not stop within 15 s");
        std::this_thread::sleep_for(10ms);
    }
    if (!asked && !signalled) {
        std::printf("device at %s is not running\n", root.c_str());
        return 0;
    }
    std::printf(signalled ? "device at %s halted (its socket was gone)\n" : "device at %s halted\n", root.c_str());
    return 0;
}

}  // namespace ce::cli
