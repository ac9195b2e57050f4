// A device root on disk, created from the build's image.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "kernel/device_path.h"

namespace ce::cli {

struct BootSettings {
    std::optional<std::pair<int, int>> screen;
    std::optional<std::string> panel;
};

// Creates the root with mode 0700, or makes an existing one its user's alone (refused, with the
// reason, when it is not a folder of this user).
bool make_root(const std::filesystem::path &root, std::string *error);

// In a root made by make_root and locked by the caller, refusing one whose own files are links:
// creates what is missing (fs/Windows, registry.reg from the image's default.reg) and records the
// settings that are given. The programs and the driver are not copied: the server finds them in
// the image.
bool prepare_root(const std::filesystem::path &root, const BootSettings &settings, std::string *error);

// The folder of the image's programs and driver: $CE_IMAGE, else the installed one beside cedev,
// else the build's.
std::filesystem::path image_location();
// The files of that image, which a device's \Windows shows read-only.
const DeviceImage &device_image();

}  // namespace ce::cli
