// A device's settings file, ROOT/device.conf: "key=value" lines written by cedev boot.
#pragma once

#include <filesystem>
#include <string>

namespace ce::server {

struct DeviceConfig {
    int width = 800;
    int height = 480;
    std::string panel = "default";  // the touch panel's profile
    // "image=shared": \Windows' programs and driver come from the image. A root of an earlier
    // version lacks it; its fs/Windows holds boot's copies of them, which boot then removes.
    bool shared_image = false;
    // What one user may hold of the server: connections at once (and one process of theirs, so that
    // a program that leaks them hits its own bound; the device's tool has seats of its own beyond
    // the user's), how long a frame that has started may take to arrive whole and a reply to be read
    // whole (a connection idle between frames waits as long as it likes), how long a new connection
    // may take to say Hello, and the bytes of replies the server holds for clients yet to read them.
    int max_connections = 256;
    int max_connections_per_process = 64;
    int frame_time_limit_ms = 10000;
    int hello_time_limit_ms = 5000;
    long max_reply_memory_bytes = 256l << 20;
    // A bound on the registry's hive below the built-in one (RegistryService::kMaxHiveBytes); 0: that one.
    long max_hive_bytes = 0;
};

// Missing file or lines leave the defaults.
DeviceConfig read_config(const std::filesystem::path &root);
bool write_config(const std::filesystem::path &root, const DeviceConfig &config, std::string *error);

}  // namespace ce::server
