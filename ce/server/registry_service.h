// The device's registry: the store, guarded by one lock, and its hive file kept in step with it.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "registry/hive.h"
#include "registry/store.h"
#include "server/protocol.h"

namespace ce::server {

// What a change did: its Win32 result, and whether the store now differs from the hive.
struct ChangeResult {
    uint32_t error = 0;
    bool changed = false;
};

class RegistryService {
public:
    explicit RegistryService(std::filesystem::path hive) : hive_(std::move(hive)) {}

    std::optional<registry::ParseError> load();

    template <class F> auto read(F &&f) {
        std::lock_guard lock(mutex_);
        return f(static_cast<const registry::Store &>(store_));
    }

    // Runs a change and, when it changed anything, saves the hive before returning. A change that
    // would make the hive larger than its bound fails with ERROR_NOT_ENOUGH_QUOTA, one whose hive
    // cannot be saved with ERROR_CANTWRITE; either way the store goes back to the text of the hive as
    // last saved, so neither the store nor the hive file keeps any of it.
    // (A group commit would gather several changes into one save; each reply still waits for the
    // save that holds its change, and a failed save fails every change in it.)
    template <class F> uint32_t change(F &&f) {
        std::lock_guard lock(mutex_);
        ChangeResult result = f(store_);
        if (!result.changed) return result.error;
        uint32_t saved = persist();
        return saved == 0 ? result.error : saved;
    }

    // The bound of the hive's text: an export of the whole registry is one reply, and always fits.
    static constexpr size_t kMaxHiveBytes = size_t{8} << 20;
    static_assert(kMaxHiveBytes + 1024 < protocol::kMaxPayload, "an export of the largest hive fits in one reply");
    // A device may set a lower bound (device.conf's max_hive_bytes); never a higher one.
    void bound(size_t bytes) { max_bytes_ = bytes > 0 && bytes < kMaxHiveBytes ? bytes : kMaxHiveBytes; }

private:
    // Saves the store as the hive, or puts the store back as the hive last saved and says why.
    uint32_t persist();
    // The store as the hive last saved: parsed from the text kept in memory, so it needs no
    // descriptor and cannot fail for want of one.
    void restore();

    std::filesystem::path hive_;
    std::mutex mutex_;
    registry::Store store_;
    std::string saved_text_;  // the hive's text as last loaded or saved
    size_t max_bytes_ = kMaxHiveBytes;
};

}  // namespace ce::server
