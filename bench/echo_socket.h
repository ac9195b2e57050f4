// The bare cost of a request and its reply: a framed round trip over a Unix socket pair to an echo
// thread, the size of a registry query and its answer, without the server.
#pragma once

#include <sys/socket.h>

#include <string>
#include <thread>

#include "protocol/socket.h"

namespace bench {

class EchoSocket {
public:
    EchoSocket() {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
        client_ = ce::protocol::UniqueFd(pair[0]);
        server_ = ce::protocol::UniqueFd(pair[1]);
        echo_ = std::thread([fd = server_.get()] {
            ce::protocol::Frame frame;
            while (ce::protocol::recv_frame(fd, frame) == ce::protocol::RecvResult::Ok)
                ce::protocol::send_frame(fd, frame.type, std::string(16, 'r'));
        });
    }
    EchoSocket(const EchoSocket &) = delete;
    EchoSocket &operator=(const EchoSocket &) = delete;
    ~EchoSocket() {
        if (!echo_.joinable()) return;
        ::shutdown(client_.get(), SHUT_RDWR);
        echo_.join();
    }

    bool ok() const { return echo_.joinable(); }
    void round_trip() {
        ce::protocol::send_frame(client_.get(), 1, request_);
        ce::protocol::recv_frame(client_.get(), reply_);
    }

private:
    ce::protocol::UniqueFd client_, server_;
    std::thread echo_;
    std::string request_ = std::string(54, 'q');
    ce::protocol::Frame reply_;
};

}  // namespace bench
