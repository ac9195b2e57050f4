/*
 * Keeps one event socket per process and writes event frames to it. A lookup in the map takes the
 * hub's mutex only briefly, and the write itself runs under the stream's own lock, so a slow
 * socket holds up only its own process. Streams are shared pointers, so a writer that found one
 * keeps it alive after detach erases it.
 */
#include "event_hub.h"

#include <sys/socket.h>
#include <sys/time.h>

#include "log.h"
#include "protocol/socket.h"

namespace ce::server {

void EventHub::attach(uint32_t pid, int fd) {
    // This send timeout is what makes send_frame fail, rather than block deliver, when a process
    // stops reading.
    timeval timeout{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    auto stream = std::make_shared<Stream>();
    stream->fd = fd;
    std::lock_guard lock(mutex_);
    // A second attach for the same pid replaces the earlier stream in the map.
    streams_[pid] = std::move(stream);
}

void EventHub::detach(uint32_t pid, int fd) {
    std::shared_ptr<Stream> stream;
    {
        std::lock_guard lock(mutex_);
        auto it = streams_.find(pid);
        // The descriptor check keeps a late detach of a replaced connection from removing the
        // newer stream.
        if (it == streams_.end() || it->second->fd != fd) return;
        stream = it->second;
        streams_.erase(it);
    }
    // a writer in deliver() holds the stream's lock; it finishes before the descriptor closes
    std::lock_guard write(stream->write);
    stream->fd = -1;
}

bool EventHub::has_stream(uint32_t pid) const {
    std::lock_guard lock(mutex_);
    return streams_.count(pid) == 1;
}

void EventHub::deliver(const std::vector<Delivery> &deliveries) {
    for (const Delivery &d : deliveries) {
        std::shared_ptr<Stream> stream;
        {
            std::lock_guard lock(mutex_);
            auto it = streams_.find(d.pid);
            if (it == streams_.end()) continue;
            stream = it->second;
        }
        std::lock_guard write(stream->write);
        // A stream detached or cut off after the lookup has fd -1 and is skipped.
        if (stream->fd < 0) continue;
        if (!protocol::send_frame(stream->fd, protocol::kEventFrameType, protocol::encode(d.event))) {
            log_line("process " + std::to_string(d.pid) + " does not take its events; its event stream is closed");
            ::shutdown(stream->fd, SHUT_RDWR);
            // The stream stays in the map with fd -1, so later deliveries to this pid are skipped
            // until it is detached or attached again.
            stream->fd = -1;
        }
    }
}

}  // namespace ce::server
