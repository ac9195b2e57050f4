// The device a benchmark runs on: a new temporary root, named in CE_ROOT for the benchmark's own
// calls, driven through the built cedev, halted and removed at the end.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace bench {

inline std::filesystem::path g_root;

// Makes the root; false when no temporary folder can be made.
inline bool make_device_root() {
    char pattern[] = "/tmp/ce-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return false;
    g_root = pattern;
    ::setenv("CE_ROOT", pattern, 1);
    return true;
}

// cedev on the benchmark's device, its output discarded; the exit status.
inline int run_cedev(const std::string &args) {
    std::string command = std::string(CEDEV_PATH) + " " + args + " --root " + g_root.string() + " >/dev/null";
    return std::system(command.c_str());
}

#ifdef CE_IMAGE_DIR
// The host file of the image's \\Windows\\NAME, a program every device shares, from its manifest.
inline std::filesystem::path image_file(const std::string &name) {
    std::ifstream manifest(std::filesystem::path(CE_IMAGE_DIR) / "manifest.txt");
    for (std::string line; std::getline(manifest, line);)
        if (line.starts_with(name + "\t")) return std::filesystem::path(CE_IMAGE_DIR) / line.substr(name.size() + 1);
    return {};
}
#endif

inline void remove_device() {
    run_cedev("halt");
    std::filesystem::remove_all(g_root);
}

// User and system time a process has spent, from /proc.
inline double cpu_seconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i) fields >> skip;
    unsigned long long user = 0, system = 0;
    fields >> user >> system;
    return double(user + system) / double(::sysconf(_SC_CLK_TCK));
}

}  // namespace bench
