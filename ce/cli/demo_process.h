// Host processes the demo starts: cedev itself for boot, shot and halt (so each does exactly what
// the command does), and the live view beside the demo.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ce::cli::demo {

// This very cedev binary.
std::filesystem::path self_path();

struct Captured {
    int exit_code = -1;  // 128 + signal when killed; -1 when it could not start
    std::string out;     // stdout and stderr together
};

// Runs argv to its end, killed when it outlasts limit.
Captured run_captured(const std::vector<std::string> &argv, std::chrono::milliseconds limit);

// A program left running beside the demo; ended (SIGTERM, then SIGKILL) when this goes.
class Child {
public:
    // Output goes to the file `log`; nullopt and a reason when it cannot start.
    static std::optional<Child> start(const std::vector<std::string> &argv, const std::filesystem::path &log,
                                      std::string *error);
    Child(Child &&other) noexcept;
    Child &operator=(Child &&other) = delete;
    Child(const Child &) = delete;
    ~Child();

    // Its exit code once it has ended; nullopt while it runs.
    std::optional<int> ended();

private:
    explicit Child(pid_t pid) : pid_(pid) {}
    pid_t pid_ = -1;
    std::optional<int> exit_code_;
};

}  // namespace ce::cli::demo
