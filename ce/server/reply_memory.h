// The bytes of replies the server holds for clients that have yet to read them, bounded for all
// clients together, so that clients that ask and never read cannot hold the server's memory.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <utility>

namespace ce::server {

class ReplyMemory {
public:
    explicit ReplyMemory(size_t limit) : limit_(limit) {}

    // Bytes of the bound, given back when the hold ends.
    class Hold {
    public:
        Hold(ReplyMemory &memory, size_t bytes) : memory_(&memory), bytes_(bytes) {}
        Hold(Hold &&other) noexcept : memory_(std::exchange(other.memory_, nullptr)), bytes_(other.bytes_) {}
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
        Hold &operator=(Hold &&) = delete;
        ~Hold();

    private:
        ReplyMemory *memory_;
        size_t bytes_;
    };

    // A hold on bytes when they fit now (a reply larger than the whole bound fits when it is alone).
    std::optional<Hold> try_hold(size_t bytes);
    // Waits until bytes would fit, or until the deadline; false when it passed first.
    bool wait_for_room(size_t bytes, std::chrono::steady_clock::time_point deadline);
    size_t held() const;
    size_t limit() const { return limit_; }

private:
    bool fits(size_t bytes) const { return held_ == 0 || held_ + bytes <= limit_; }
    void give_back(size_t bytes);

    const size_t limit_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    size_t held_ = 0;
};

}  // namespace ce::server
