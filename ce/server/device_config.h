// A device's settings file, ROOT/device.conf: "key=value" lines written by cedev boot.
#pragma once

#include <filesystem>
#include <string>

namespace ce::server {

struct DeviceConfig {
    int width = 800;
    int height = 480;
    std::string panel = "default";  // the touch panel's profile
    // What one user may hold of the server: connections at once, and how long a frame that has
    // started may take to arrive whole (a connection idle between frames waits as long as it likes).
    int max_connections = 256;
    int frame_time_limit_ms = 10000;
    // A bound on the registry's hive below the built-in one (RegistryService::kMaxHiveBytes); 0: that one.
    long max_hive_bytes = 0;
};

// Missing file or lines leave the defaults.
DeviceConfig read_config(const std::filesystem::path &root);
bool write_config(const std::filesystem::path &root, const DeviceConfig &config, std::string *error);

}  // namespace ce::server
