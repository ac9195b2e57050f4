// The event streams of the device's programs: one socket per process on which the server writes
// input, exposure and cross-process messages as they happen.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "protocol/protocol.h"

namespace ce::server {

struct Delivery {
    uint32_t pid = 0;
    protocol::EventRecord event;
};

class EventHub {
public:
    void attach(uint32_t pid, int fd);
    void detach(uint32_t pid, int fd);
    // Sends each event to its process; a process that does not take its events within two
    // seconds loses its stream (and is told so by its socket closing).
    void deliver(const std::vector<Delivery> &deliveries);
    bool has_stream(uint32_t pid) const;

private:
    struct Stream {
        int fd = -1;
        std::mutex write;
    };
    mutable std::mutex mutex_;
    std::map<uint32_t, std::shared_ptr<Stream>> streams_;
};

}  // namespace ce::server
