// Device paths (\Windows\NrvusbCalib.exe) and the host files under a root's fs/ that hold them.
// Components match case-insensitively and keep the case they have on disk.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ce {

struct HostFile {
    std::filesystem::path path;  // where the file is, or would be created
    bool exists = false;
};

// nullopt when the path is not absolute, climbs out with "..", or a folder on the way is missing.
std::optional<HostFile> resolve_device_path(const std::filesystem::path &root, std::u16string_view device_path);

// The device path of a host file under root/fs, or nullopt when it lies elsewhere.
std::optional<std::u16string> device_path_of(const std::filesystem::path &root, const std::filesystem::path &host);

// What a program is called on its device: its device path, or its file name when run from elsewhere.
std::u16string device_path_of_executable(const std::filesystem::path &root);

}  // namespace ce
