// A device's settings file, ROOT/device.conf: "key=value" lines written by cedev boot.
#pragma once

#include <filesystem>
#include <string>

namespace ce::server {

struct DeviceConfig {
    int width = 800;
    int height = 480;
    std::string panel = "default";  // the touch panel's profile
};

// Missing file or lines leave the defaults.
DeviceConfig read_config(const std::filesystem::path &root);
bool write_config(const std::filesystem::path &root, const DeviceConfig &config, std::string *error);

}  // namespace ce::server
