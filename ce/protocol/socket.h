// Unix-socket plumbing for the protocol: owned descriptors, framed send and receive.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "protocol/protocol.h"

namespace ce::protocol {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd &&other) noexcept : fd_(other.release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept;
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { int fd = fd_; fd_ = -1; return fd; }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

struct Frame {
    uint16_t type = 0;
    std::string payload;
    std::vector<UniqueFd> fds;  // descriptors that came with the frame
};

enum class RecvResult { Ok, Closed, Truncated, TooLarge, TooManyFds, TimedOut, Failed };
const char *describe(RecvResult result);

// The frame a server sends instead of any reply to a connection it cannot serve (too many
// connections, no thread for it); its payload is the reason, one line of UTF-8 text.
constexpr uint16_t kRefusedType = 0xFFFF;

// Writes one whole frame, retrying short writes; fds go with its first byte.
bool send_frame(int fd, uint16_t type, std::string_view payload, std::span<const int> fds = {});
// The same for a peer that must take the whole frame within limit, however slowly it reads.
enum class SendResult { Ok, Failed, TimedOut };
SendResult send_frame_within(int fd, uint16_t type, std::string_view payload, std::chrono::milliseconds limit);
// Waits as long as it takes for a frame to start; once its first byte has come, the rest must come
// within frame_limit (none when zero) or the frame is TimedOut. The payload grows with the bytes that
// arrived, never ahead of them to the size a header announced.
RecvResult recv_frame(int fd, Frame &frame, std::chrono::milliseconds frame_limit = {});

// The socket of a device root. Paths too long for sockaddr_un are reached through /proc.
std::filesystem::path socket_path(const std::filesystem::path &root);
UniqueFd connect_unix(const std::filesystem::path &path);
UniqueFd listen_unix(const std::filesystem::path &path, std::string *error);

}  // namespace ce::protocol
