// cedev boot, serve and halt: the device's life.
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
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

// Starts "cedev serve" in its own session; its answer comes back on a pipe.
std::string start_server(const std::filesystem::path &root) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) fail("cannot create a pipe");
    protocol::UniqueFd read_end(pipe_fds[0]), write_end(pipe_fds[1]);
    std::filesystem::path log = root / "server.log";

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, write_end.get(), 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);

    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string root_text = root.string();
    std::vector<char *> argv{self.data(), const_cast<char *>("serve"), const_cast<char *>("--root"),
                             root_text.data(), const_cast<char *>("--ready-fd"), const_cast<char *>("3"), nullptr};
    pid_t pid;
    int rc = posix_spawn(&pid, self.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) fail("cannot start the server: " + std::string(std::strerror(rc)));
    write_end.reset();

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
        fail("bad --screen '" + *screen_text + "': give WIDTHxHEIGHT, each from 64 to 4096");
    if (settings.panel && !panel::find_profile(*settings.panel))
        fail("unknown --panel '" + *settings.panel + "' (" + profile_list() + ")");

    if (is_running(root)) {
        std::printf("device at %s is already running\n", root.c_str());
        return 0;
    }
    std::string error;
    if (!prepare_root(root, settings, &error)) fail("cannot boot " + root.string() + ": " + error);
    std::string answer = start_server(root);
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

int cmd_serve(Args &args) {
    std::filesystem::path root = take_root(args);
    std::optional<std::string> ready = args.option("--ready-fd");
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
    server::Server server(root);
    std::string error;
    bool running = false;
    if (!server.start(&error, &running)) {
        answer(running ? kRunning : error);
        std::fprintf(stderr, "cedev serve: %s\n", error.c_str());
        return running ? 0 : 1;
    }
    answer(kReady);
    server.run();
    std::fflush(nullptr);
    // connection threads may still be blocked in reads; end without unwinding them
    ::_exit(0);
}

int cmd_halt(Args &args) {
    std::filesystem::path root = take_root(args);
    args.done();
    if (!is_running(root)) {
        std::printf("device at %s is not running\n", root.c_str());
        return 0;
    }
    call_or_fail(root, protocol::HaltRequest{});
    // the server holds its lock until its process has ended
    protocol::UniqueFd lock(::open((root / "server.lock").c_str(), O_RDWR | O_CLOEXEC));
    auto deadline = std::chrono::steady_clock::now() + 15s;
    while (lock && ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (std::chrono::steady_clock::now() > deadline) fail("the device at " + root.string() + " did not stop within 15 s");
        std::this_thread::sleep_for(10ms);
    }
    std::printf("device at %s halted\n", root.c_str());
    return 0;
}

}  // namespace ce::cli
