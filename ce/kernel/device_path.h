// Device paths (\Windows\NrvusbCalib.exe) and the host files under a root's fs/ that hold them.
// Components match case-insensitively and keep the case they have on disk; '/' separates them as
// '\' does. A device path never leads out of fs/: not by "..", not as a drive or UNC path, and not
// through a symbolic link.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace ce {

struct HostFile {
    std::filesystem::path path;  // where the file is, or would be created; symbolic links resolved
    bool exists = false;
};

// Why a device path leads to no host file.
struct PathRefusal {
    enum class Kind {
        Malformed,      // not a device path: relative, "..", a drive or UNC form, NUL, bad UTF-16
        Escapes,        // a symbolic link under fs/ leads out of it
        MissingFolder,  // a folder on the way does not exist
    };
    Kind kind;
    std::string reason;  // one line, for the server's log

    // ERROR_ACCESS_DENIED for a way out of fs/, else ERROR_PATH_NOT_FOUND.
    uint32_t win32_error() const;
    // Whether the path was an attempt at something other than a file of the device.
    bool hostile() const { return kind != Kind::MissingFolder; }
};

std::variant<HostFile, PathRefusal> look_up_device_path(const std::filesystem::path &root,
                                                        std::u16string_view device_path);

// look_up_device_path without the reason: nullopt for any refusal.
std::optional<HostFile> resolve_device_path(const std::filesystem::path &root, std::u16string_view device_path);

// The device path of a host file under root/fs, or nullopt when it lies elsewhere.
std::optional<std::u16string> device_path_of(const std::filesystem::path &root, const std::filesystem::path &host);

// What a program is called on its device: its device path, or its file name when run from elsewhere.
std::u16string device_path_of_executable(const std::filesystem::path &root);

}  // namespace ce
