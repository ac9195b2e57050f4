// The files of the device's file system that processes hold open, and the share modes that decide
// whether one more open may join them. A file is known by its host identity, so two spellings of
// one path (or two links to it) are one file.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "kernel/device_path.h"
#include "protocol/protocol.h"

namespace ce::server {

class FileTable {
public:
    FileTable(std::filesystem::path root, const DeviceImage &image) : root_(std::move(root)), image_(image) {}

    // Opens the file at a device path for pid, or says why not as a Win32 error.
    protocol::OpenFileReply open(const std::u16string &path, uint32_t access, uint32_t share, uint32_t disposition,
                                 uint32_t pid);
    // ERROR_INVALID_HANDLE for an open that is not pid's.
    uint32_t close(uint32_t open_id, uint32_t pid);
    // The opens a process held when it ended are closed for it.
    void close_all(uint32_t pid);

private:
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        auto operator<=>(const Identity &) const = default;
    };
    struct Open {
        Identity file;
        uint32_t pid = 0;
        uint32_t access = 0;
        uint32_t share = 0;
    };

    std::filesystem::path root_;
    const DeviceImage &image_;
    std::mutex mutex_;
    std::map<uint32_t, Open> opens_;
    uint32_t next_open_ = 1;
};

}  // namespace ce::server
