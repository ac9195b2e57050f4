/*
 * Counts reply bytes held against one limit under a mutex: try_hold adds bytes when fits allows,
 * and the returned Hold's destructor subtracts them and wakes every wait_for_room caller.
 */
#include "reply_memory.h"

namespace ce::server {

ReplyMemory::Hold::~Hold() {
    // A moved-from Hold has no memory, so it gives nothing back.
    if (memory_) memory_->give_back(bytes_);
}

std::optional<ReplyMemory::Hold> ReplyMemory::try_hold(size_t bytes) {
    std::lock_guard lock(mutex_);
    if (!fits(bytes)) return std::nullopt;
    held_ += bytes;
    return Hold(*this, bytes);
}

bool ReplyMemory::wait_for_room(size_t bytes, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return released_.wait_until(lock, deadline, [&] { return fits(bytes); });
}

size_t ReplyMemory::held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

void ReplyMemory::give_back(size_t bytes) {
    {
        std::lock_guard lock(mutex_);
        held_ -= bytes;
    }
    released_.notify_all();
}

}  // namespace ce::server
