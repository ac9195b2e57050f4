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
#include <vector>

namespace ce {

struct HostFile {
    std::filesystem::path path;  // where the file is, or would be created; symbolic links resolved
    bool exists = false;
    std::u16string image_path;   // \Windows\NAME when the file is the image's (read-only), else empty
};

// The device's image: the programs and drivers of \Windows that every device booted from it
// shares, read-only, as a device's ROM serves them. A file of the same name in the root's
// fs/Windows (the user's) comes first. Read from a manifest, "NAME<TAB>host file" a line (a
// relative host file lies beside the manifest).
class DeviceImage {
public:
    DeviceImage() = default;
    // The image of folder/manifest.txt; an empty image when there is none.
    static DeviceImage read(const std::filesystem::path &folder);

    // The host file of \Windows\name (matched without regard to case), if the image holds it and
    // it exists; its device path (the manifest's spelling) in image_path.
    std::optional<HostFile> find(std::u16string_view name) const;

private:
    struct Entry {
        std::u16string name;
        std::filesystem::path file;
    };
    std::vector<Entry> files_;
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

// The file at a device path: in the root's fs/ first; a file of \Windows that is not there is the
// image's, when given one that holds it.
std::variant<HostFile, PathRefusal> look_up_device_path(const std::filesystem::path &root,
                                                        std::u16string_view device_path,
                                                        const DeviceImage *image = nullptr);

// look_up_device_path without the reason: nullopt for any refusal.
std::optional<HostFile> resolve_device_path(const std::filesystem::path &root, std::u16string_view device_path,
                                            const DeviceImage *image = nullptr);

// The device path of a host file under root/fs, or nullopt when it lies elsewhere.
std::optional<std::u16string> device_path_of(const std::filesystem::path &root, const std::filesystem::path &host);

// What a program is called on its device: its device path (the one the server started it as, in
// CE_MODULE, for a program of the image), or its file name when run from elsewhere.
std::u16string device_path_of_executable(const std::filesystem::path &root);

}  // namespace ce
