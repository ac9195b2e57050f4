#include "device_config.h"

#include <cstdio>
#include <fstream>

namespace ce::server {

DeviceConfig read_config(const std::filesystem::path &root) {
    DeviceConfig config;
    std::ifstream in(root / "device.conf");
    std::string line;
    while (std::getline(in, line)) {
        int w, h;
        if (std::sscanf(line.c_str(), "screen=%dx%d", &w, &h) == 2) {
            config.width = w;
            config.height = h;
        } else if (line.starts_with("panel=")) {
            config.panel = line.substr(6);
        } else if (int n; std::sscanf(line.c_str(), "max_connections=%d", &n) == 1 && n > 0) {
            config.max_connections = n;
        } else if (int n; std::sscanf(line.c_str(), "max_connections_per_process=%d", &n) == 1 && n > 0) {
            config.max_connections_per_process = n;
        } else if (int ms; std::sscanf(line.c_str(), "frame_time_limit_ms=%d", &ms) == 1 && ms > 0) {
            config.frame_time_limit_ms = ms;
        } else if (int ms; std::sscanf(line.c_str(), "hello_time_limit_ms=%d", &ms) == 1 && ms > 0) {
            config.hello_time_limit_ms = ms;
        } else if (long bytes; std::sscanf(line.c_str(), "max_reply_memory_bytes=%ld", &bytes) == 1 && bytes > 0) {
            config.max_reply_memory_bytes = bytes;
        } else if (long bytes; std::sscanf(line.c_str(), "max_hive_bytes=%ld", &bytes) == 1 && bytes > 0) {
            config.max_hive_bytes = bytes;
        }
    }
    return config;
}

bool write_config(const std::filesystem::path &root, const DeviceConfig &config, std::string *error) {
    std::filesystem::path file = root / "device.conf";
    std::ofstream out(file, std::ios::trunc);
    out << "screen=" << config.width << "x" << config.height << "\npanel=" << config.panel << "\n";
    const DeviceConfig defaults;
    if (config.max_connections != defaults.max_connections) out << "max_connections=" << config.max_connections << "\n";
    if (config.max_connections_per_process != defaults.max_connections_per_process)
        out << "max_connections_per_process=" << config.max_connections_per_process << "\n";
    if (config.frame_time_limit_ms != defaults.frame_time_limit_ms)
        out << "frame_time_limit_ms=" << config.frame_time_limit_ms << "\n";
    if (config.hello_time_limit_ms != defaults.hello_time_limit_ms)
        out << "hello_time_limit_ms=" << config.hello_time_limit_ms << "\n";
    if (config.max_reply_memory_bytes != defaults.max_reply_memory_bytes)
        out << "max_reply_memory_bytes=" << config.max_reply_memory_bytes << "\n";
    if (config.max_hive_bytes != defaults.max_hive_bytes) out << "max_hive_bytes=" << config.max_hive_bytes << "\n";
    if (!out.flush()) {
        *error = "cannot write " + file.string();
        return false;
    }
    return true;
}

}  // namespace ce::server
