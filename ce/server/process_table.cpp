/*
 * Keeps the table of the device's processes: children started with posix_spawn, each watched by
 * its own detached reaper thread, and outside programs known only through attach and detach.
 * Entries, the ended history and the counters all sit under one mutex. mark_ended is where a
 * process turns ended and waiters on ended_ wake; its callers run notify_exit after dropping the
 * lock.
 */
#include "process_table.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "kernel/text.h"
#include "log.h"
#include "winerror.h"

extern char **environ;

namespace ce::server {

namespace {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// A program killed by a signal ends with 128 + the signal's number, as a shell reports it.
uint32_t exit_code_of(int status) {
    // exit(3) gives 3, and death by SIGKILL (9) gives 137; any other status gives 1.
    if (WIFEXITED(status)) return static_cast<uint32_t>(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return 128u + static_cast<uint32_t>(WTERMSIG(status));
    return 1;
}

// The server's environment with CE_ROOT naming this device and CE_MODULE the program's device
// path (a program of the image has no file under the root to tell it).
std::vector<std::string> child_environment(const std::filesystem::path &root, const std::u16string &device_path) {
    std::vector<std::string> env;
    // Drops any CE_ROOT or CE_MODULE the server inherited, so the child sees one of each, the
    // values added below.
    for (char **e = environ; *e; ++e) {
        if (std::string_view(*e).starts_with("CE_ROOT=") || std::string_view(*e).starts_with("CE_MODULE=")) continue;
        env.emplace_back(*e);
    }
    env.push_back("CE_ROOT=" + root.string());
    env.push_back("CE_MODULE=" + utf16_to_utf8(device_path));
    return env;
}

// The pointers borrow the strings' buffers, so the strings must outlive the result unchanged; the
// trailing null ends the array as exec expects.
std::vector<char *> pointers(std::vector<std::string> &strings) {
    std::vector<char *> out;
    for (std::string &s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

ProcessTable::ProcessTable(std::filesystem::path root)
    : root_(std::move(root)), boot_time_(std::chrono::steady_clock::now()) {}

uint32_t ProcessTable::spawn(const std::filesystem::path &file, const std::u16string &device_path,
                             const std::u16string &command_line, std::span<const int> stdio, uint32_t *pid) {
    std::vector<std::string> args{file.string()};
    // The whole command line goes to the child as one argument, not split on spaces.
    if (!command_line.empty()) args.push_back(utf16_to_utf8(command_line));
    std::vector<std::string> env = child_environment(root_, device_path);
    std::vector<char *> argv = pointers(args), envp = pointers(env);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (size_t i = 0; i < stdio.size() && i < 3; ++i)
        posix_spawn_file_actions_adddup2(&actions, stdio[i], static_cast<int>(i));
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    // The child gets the default action for SIGPIPE and SIGXFSZ, whatever the server set for them.
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

    pid_t child = 0;
    int rc;
    {
        // held across the spawn so that the child's Hello finds its entry
        std::lock_guard lock(mutex_);
        rc = posix_spawn(&child, file.c_str(), &actions, &attr, argv.data(), envp.data());
        if (rc == 0) {
            // operator[] may find the ended entry of a reused pid; it is reset whole, so no old
            // exit code or counts carry over.
            Entry &entry = entries_[static_cast<uint32_t>(child)];
            entry = Entry{};
            entry.program = device_path.substr(0, kMaxProgramUnits);
            entry.child = true;
            entry.started = std::chrono::steady_clock::now();
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        log_line("cannot start " + file.string() + ": " + std::strerror(rc));
        // Every errno other than ENOEXEC and EACCES, ENOENT included, is reported as
        // ERROR_FILE_NOT_FOUND.
        return rc == ENOEXEC ? ERROR_BAD_EXE_FORMAT : rc == EACCES ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
    }
    uint32_t started = static_cast<uint32_t>(child);
    log_line("process " + std::to_string(child) + " started: " + utf16_to_utf8(device_path));
    try {
        if (thread_fault_ && thread_fault_()) throw std::system_error(EAGAIN, std::generic_category(), "fault server.thread is set");
        // The lambda captures this, so the table must outlive every child's reaper.
        std::thread([this, started] { reap(started); }).detach();
    } catch (const std::exception &e) {
        // a process nobody would reap is not left behind: it is ended here and the start fails
        log_line("cannot start a thread to watch process " + std::to_string(child) + " (" + e.what() +
                 "); it is ended and its start fails");
        ::kill(child, SIGKILL);
        int status = 0;
        // Retried when a signal interrupts it, so the killed child is reaped rather than left a
        // zombie.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        bool ended = false;
        {
            std::lock_guard lock(mutex_);
            auto it = entries_.find(started);
            if (it != entries_.end()) ended = mark_ended(started, it->second, exit_code_of(status));
        }
        if (ended) notify_exit(started);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    *pid = started;
    return ERROR_SUCCESS;
}

void ProcessTable::reap(uint32_t pid) {
    int status = 0;
    while (::waitpid(static_cast<pid_t>(pid), &status, 0) < 0 && errno == EINTR) {
    }
    bool ended = false;
    {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(pid);
        if (it == entries_.end()) return;
        // An exit code reported through report_exit takes precedence over the waitpid status,
        // which holds only 8 bits.
        ended = mark_ended(pid, it->second, it->second.exit_reported ? it->second.exit_code : exit_code_of(status));
    }
    if (ended) notify_exit(pid);
}

void ProcessTable::notify_exit(uint32_t pid) {
    if (exit_listener_) exit_listener_(pid);
}

bool ProcessTable::mark_ended(uint32_t pid, Entry &entry, uint32_t exit_code) {
    // Returns false for an entry already ended, so each process is logged, counted and notified
    // once even when more than one path reaches it.
    if (!entry.running) return false;
    entry.running = false;
    entry.exit_code = exit_code;
    entry.ended_order = ended_count_++;
    log_line("process " + std::to_string(pid) + " ended with code " + std::to_string(exit_code) + ": " +
             utf16_to_utf8(entry.program));
    ended_history_.emplace_back(pid, entry.ended_order);
    // Trims the history to kEndedKept. A record erases its entry only if that pid is still ended
    // with the same ended_order: if pid 50 ended with order 3, was reused and ended again with
    // order 300, dropping (50, 3) keeps the newer entry.
    while (ended_history_.size() > kEndedKept) {
        auto [old_pid, order] = ended_history_.front();
        ended_history_.pop_front();
        auto it = entries_.find(old_pid);
        if (it != entries_.end() && !it->second.running && it->second.ended_order == order) {
            entries_.erase(it);
            ++forgotten_;
        }
    }
    ended_.notify_all();
    return true;
}

void ProcessTable::attach(uint32_t pid, const std::u16string &program) {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = entries_.try_emplace(pid);
    Entry &entry = it->second;
    // A running entry keeps its state and only gains a connection, so a child's Hello adds to the
    // entry spawn made.
    if (inserted || !entry.running) {
        // a program started from a host shell, or a reused pid of an ended one
        entry = Entry{};
        entry.program = program.substr(0, kMaxProgramUnits);
        entry.started = std::chrono::steady_clock::now();
        log_line("process " + std::to_string(pid) + " joined: " + utf16_to_utf8(entry.program));
    }
    ++entry.connections;
}

void ProcessTable::detach(uint32_t pid) {
    bool ended = false;
    {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(pid);
        if (it == entries_.end()) return;
        // An outside program that never reported an exit code ends with code 1 when its last
        // connection closes.
        Entry &entry = it->second;
        // the server's children end when waitpid says so; others when their last connection closes
        if (--entry.connections == 0 && !entry.child)
            ended = mark_ended(pid, entry, entry.exit_reported ? entry.exit_code : 1);
    }
    if (ended) notify_exit(pid);
}

void ProcessTable::report_exit(uint32_t pid, uint32_t exit_code) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(pid);
    if (it == entries_.end()) return;
    it->second.exit_reported = true;
    it->second.exit_code = exit_code;
}

WaitOutcome ProcessTable::wait(uint32_t pid, uint32_t timeout_ms) {
    std::unique_lock lock(mutex_);
    // A pid not in the table counts as ended, so waiting on it returns at once.
    auto ended = [&] {
        auto it = entries_.find(pid);
        return it == entries_.end() || !it->second.running;
    };
    if (timeout_ms == kInfinite)
        ended_.wait(lock, ended);
    else if (!ended_.wait_for(lock, std::chrono::milliseconds(timeout_ms), ended))
        return {WAIT_TIMEOUT, 0};
    auto it = entries_.find(pid);
    // A pid never listed, or one whose ended entry was dropped from the history, yields
    // ERROR_INVALID_PARAMETER.
    if (it == entries_.end()) return {ERROR_INVALID_PARAMETER, 0};
    return {ERROR_SUCCESS, it->second.exit_code};
}

protocol::ListProcessesReply ProcessTable::list() const {
    std::lock_guard lock(mutex_);
    protocol::ListProcessesReply out;
    for (const auto &[pid, entry] : entries_) {
        // Start times are reported in milliseconds since the table was made, never below 0.
        auto since_boot = std::chrono::duration_cast<std::chrono::milliseconds>(entry.started - boot_time_);
        out.processes.push_back({pid, entry.program, entry.running ? 1u : 0u, entry.exit_code,
                                 static_cast<uint64_t>(std::max<int64_t>(0, since_boot.count()))});
    }
    out.forgotten = forgotten_;
    return out;
}

uint64_t ProcessTable::uptime_ms() const {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - boot_time_).count());
}

void ProcessTable::terminate_all() {
    std::unique_lock lock(mutex_);
    // SIGTERM goes to every running process, outside programs included, but only the server's own
    // children are waited for.
    for (auto &[pid, entry] : entries_)
        if (entry.running) ::kill(static_cast<pid_t>(pid), SIGTERM);
    auto children_ended = [&] {
        for (auto &[pid, entry] : entries_)
            if (entry.running && entry.child) return false;
        return true;
    };
    // Children still running after 2 seconds get SIGKILL and 2 more seconds. Waiting on ended_
    // releases the lock, so their reaper threads can take it and mark them ended.
    if (!ended_.wait_for(lock, std::chrono::seconds(2), children_ended)) {
        for (auto &[pid, entry] : entries_)
            if (entry.running && entry.child) ::kill(static_cast<pid_t>(pid), SIGKILL);
        ended_.wait_for(lock, std::chrono::seconds(2), children_ended);
    }
}

}  // namespace ce::server
