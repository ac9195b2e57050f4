// The device's registry: the store, guarded by one lock, and its hive file kept in step with it.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "registry/hive.h"
#include "registry/store.h"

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

    // Runs a change and, when it changed anything, saves the hive before returning. A hive that
    // cannot be saved puts the store back to what the hive holds and fails the change.
    template <class F> uint32_t change(F &&f) {
        std::lock_guard lock(mutex_);
        ChangeResult result = f(store_);
        if (!result.changed) return result.error;
        return persist();
    }

private:
    uint32_t persist();

    std::filesystem::path hive_;
    std::mutex mutex_;
    registry::Store store_;
};

}  // namespace ce::server
