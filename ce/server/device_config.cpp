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
        }
    }
    return config;
}

bool write_config(const std::filesystem::path &root, const DeviceConfig &config, std::string *error) {
    std::filesystem::path file = root / "device.conf";
    std::ofstream out(file, std::ios::trunc);
    out << "screen=" << config.width << "x" << config.height << "\npanel=" << config.panel << "\n";
    if (!out.flush()) {
        *error = "cannot write " + file.string();
        return false;
    }
    return true;
}

}  // namespace ce::server
