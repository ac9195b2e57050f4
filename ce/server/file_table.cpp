#include "file_table.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "kernel/device_path.h"
#include "log.h"
#include "winbase.h"
#include "winerror.h"

namespace ce::server {

namespace {

bool reads_or_writes(uint32_t access) { return (access & (GENERIC_READ | GENERIC_WRITE)) != 0; }

// Whether an open with this access may join one that shares this way.
bool allows(uint32_t access, uint32_t share) {
    return (!(access & GENERIC_READ) || (share & FILE_SHARE_READ)) &&
           (!(access & GENERIC_WRITE) || (share & FILE_SHARE_WRITE));
}

}  // namespace

protocol::OpenFileReply FileTable::open(const std::u16string &path, uint32_t access, uint32_t share,
                                        uint32_t disposition, uint32_t pid) {
    // no program of the device creates or truncates a file, so only opening one that exists is served
    if (disposition != OPEN_EXISTING) return {ERROR_NOT_SUPPORTED, 0};
    std::variant<HostFile, PathRefusal> found = look_up_device_path(root_, path, &image_);
    if (const PathRefusal *refusal = std::get_if<PathRefusal>(&found)) {
        if (refusal->hostile()) log_line("pid " + std::to_string(pid) + ": CreateFileW refused " + refusal->reason);
        return {refusal->win32_error(), 0};
    }
    const HostFile *file = &std::get<HostFile>(found);
    struct stat status {};
    if (::stat(file->path.c_str(), &status) != 0) {
        if (errno == ENOENT) return {ERROR_FILE_NOT_FOUND, 0};
        // a file where a folder should be
        if (errno == ENOTDIR) return {ERROR_PATH_NOT_FOUND, 0};
        return {ERROR_ACCESS_DENIED, 0};
    }
    // folders, and anything else that is not a plain file, cannot be opened as one
    if (!S_ISREG(status.st_mode)) return {ERROR_ACCESS_DENIED, 0};
    // the image's files are the device's ROM: read, run and loaded, never written (a copy the user
    // writes to \Windows lands in the root and is found first)
    if (!file->image_path.empty() && (access & GENERIC_WRITE)) return {ERROR_ACCESS_DENIED, 0};
    int host_mode = ((access & GENERIC_READ) ? R_OK : 0) | ((access & GENERIC_WRITE) ? W_OK : 0);
    if (host_mode != 0 && ::access(file->path.c_str(), host_mode) != 0) return {ERROR_ACCESS_DENIED, 0};

    Identity identity{status.st_dev, status.st_ino};
    std::lock_guard lock(mutex_);
    for (const auto &[id, held] : opens_) {
        // an open that neither reads nor writes takes no part in sharing, on either side
        if (held.file != identity || !reads_or_writes(access) || !reads_or_writes(held.access)) continue;
        if (!allows(access, held.share) || !allows(held.access, share)) return {ERROR_SHARING_VIOLATION, 0};
    }
    uint32_t id = next_open_++;
    opens_[id] = Open{identity, pid, access, share};
    return {ERROR_SUCCESS, id};
}

uint32_t FileTable::close(uint32_t open_id, uint32_t pid) {
    std::lock_guard lock(mutex_);
    auto it = opens_.find(open_id);
    if (it == opens_.end() || it->second.pid != pid) return ERROR_INVALID_HANDLE;
    opens_.erase(it);
    return ERROR_SUCCESS;
}

void FileTable::close_all(uint32_t pid) {
    std::lock_guard lock(mutex_);
    std::erase_if(opens_, [pid](const auto &entry) { return entry.second.pid == pid; });
}

}  // namespace ce::server
