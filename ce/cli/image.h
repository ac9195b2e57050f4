// A device root on disk: created from the build's image, its settings file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace ce::cli {

struct DeviceConfig {
    int width = 800;
    int height = 480;
};

DeviceConfig read_config(const std::filesystem::path &root);

// Creates what is missing (fs/Windows, registry.reg from the image's default.reg), installs the
// build's programs afresh and records the screen size when one is given.
bool prepare_root(const std::filesystem::path &root, std::optional<std::pair<int, int>> screen, std::string *error);

}  // namespace ce::cli
