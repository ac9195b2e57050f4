// The device's processes: the programs the server started (its children) and programs started
// from a host shell that introduced themselves. Tools such as cedev are not processes of the device.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "protocol/protocol.h"

namespace ce::server {

struct WaitOutcome {
    uint32_t error = 0;  // ERROR_SUCCESS, WAIT_TIMEOUT or ERROR_INVALID_PARAMETER
    uint32_t exit_code = 0;
};

class ProcessTable {
public:
    // A program's name is a module's file name, at most MAX_PATH characters; a longer one that
    // introduces itself is kept cut to that.
    static constexpr size_t kMaxProgramUnits = 260;
    // Ended processes stay listed, the latest this many; older ones are let go and counted.
    static constexpr size_t kEndedKept = 256;

    explicit ProcessTable(std::filesystem::path root);

    // Starts a program file; stdio are the descriptors the new process gets as 0, 1 and 2.
    uint32_t spawn(const std::filesystem::path &file, const std::u16string &device_path,
                   const std::u16string &command_line, std::span<const int> stdio, uint32_t *pid);

    void attach(uint32_t pid, const std::u16string &program);
    void detach(uint32_t pid);
    void report_exit(uint32_t pid, uint32_t exit_code);

    WaitOutcome wait(uint32_t pid, uint32_t timeout_ms);
    protocol::ListProcessesReply list() const;
    uint64_t uptime_ms() const;

    // At halt: ends every running process, waiting a little for the server's own children.
    void terminate_all();

    // Called, outside the table's lock, once for each process that ends.
    void on_exit(std::function<void(uint32_t pid)> listener) { exit_listener_ = std::move(listener); }
    // Whether the thread that watches a new process is made to fail to start (the server.thread fault).
    void thread_fault(std::function<bool()> active) { thread_fault_ = std::move(active); }

private:
    struct Entry {
        std::u16string program;
        bool running = true;
        bool child = false;          // started by the server, reaped with waitpid
        bool exit_reported = false;  // ExitProcess told us the full 32-bit code
        uint32_t exit_code = 0;
        int connections = 0;
        std::chrono::steady_clock::time_point started;
        uint64_t ended_order = 0;  // when it ended, the count of processes that had ended before it
    };

    void reap(uint32_t pid);
    // Under the lock; true when the process ended just now.
    bool mark_ended(uint32_t pid, Entry &entry, uint32_t exit_code);
    void notify_exit(uint32_t pid);

    std::filesystem::path root_;
    std::chrono::steady_clock::time_point boot_time_;
    mutable std::mutex mutex_;
    std::condition_variable ended_;
    std::map<uint32_t, Entry> entries_;
    // The ended processes in the order they ended, with their ended_order: a pid reused since is
    // told apart by it.
    std::deque<std::pair<uint32_t, uint64_t>> ended_history_;
    uint64_t ended_count_ = 0;
    uint64_t forgotten_ = 0;
    std::function<void(uint32_t)> exit_listener_;
    std::function<bool()> thread_fault_;
};

}  // namespace ce::server
