/*
 * Frames messages over Unix stream sockets: a FrameHeader copied raw in host order, then the
 * payload, with up to kMaxFds descriptors riding as SCM_RIGHTS on the first byte sent. write_frame
 * repeats sendmsg over a two-part iovec, skipping whatever a short write took, and read_some
 * repeats recvmsg until a requested count has arrived, handing each received descriptor to a
 * UniqueFd. recv_frame reads the header and then the payload in chunks, sharing one FrameDeadline
 * between the reads so a time limit covers the whole frame from its first byte. make_address lets
 * connect_unix and listen_unix reach paths longer than sun_path through /proc/self/fd.
 */
#include "protocol/socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <optional>
#include <cerrno>
#include <cstring>

namespace ce::protocol {

// The header is sent as raw struct bytes, so both ends must share byte order; the build fails on a
// big-endian host instead.
static_assert(std::endian::native == std::endian::little, "frames are written in host order");

UniqueFd &UniqueFd::operator=(UniqueFd &&other) noexcept {
    // Takes other's descriptor and closes the one held before; other is left at -1.
    if (this != &other) reset(other.release());
    return *this;
}

void UniqueFd::reset(int fd) {
    // Called with no argument by the destructor, this only closes.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

const char *describe(RecvResult result) {
    switch (result) {
    case RecvResult::Ok: return "ok";
    case RecvResult::Closed: return "connection closed";
    case RecvResult::Truncated: return "connection closed in the middle of a frame";
    case RecvResult::TooLarge: return "frame larger than the limit";
    case RecvResult::TooManyFds: return "more descriptors than a frame carries";
    case RecvResult::TimedOut: return "frame not completed in time";
    case RecvResult::Failed: return "read failed";
    }
    // Reached only for a value outside the enumerators.
    return "unknown";
}

namespace {

// Sizes both control buffers: sending more fails at once, and receiving more is TooManyFds.
constexpr size_t kMaxFds = 4;

using Clock = std::chrono::steady_clock;

// Writes the header and then the payload where they lie, without joining them; fds go with the
// first byte. With a deadline the writes do not block and the socket is waited for until then.
SendResult write_frame(int fd, const FrameHeader &header, std::string_view payload, std::span<const int> fds,
                       std::optional<Clock::time_point> deadline) {
    // Checked before any byte goes out, so a refused frame leaves the stream untouched.
    if (fds.size() > kMaxFds) return SendResult::Failed;
    iovec parts[2] = {{const_cast<FrameHeader *>(&header), sizeof header},
                      {const_cast<char *>(payload.data()), payload.size()}};
    iovec *part = parts;
    size_t left = 2;
    while (left > 0) {
        msghdr msg{};
        msg.msg_iov = part;
        msg.msg_iovlen = left;
        // Sized for the most descriptors allowed, while msg_controllen below tells the kernel only
        // the space the actual count needs.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFds)];
        if (!fds.empty()) {
            msg.msg_control = control;
            msg.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
            cmsghdr *cmsg = CMSG_FIRSTHDR(&msg);
            cmsg->cmsg_level = SOL_SOCKET;
            cmsg->cmsg_type = SCM_RIGHTS;
            cmsg->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
            std::memcpy(CMSG_DATA(cmsg), fds.data(), sizeof(int) * fds.size());
        }
        // MSG_NOSIGNAL turns a vanished peer into an EPIPE failure instead of SIGPIPE;
        // MSG_DONTWAIT is used only with a deadline, so that poll rather than sendmsg does the
        // waiting.
        ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL | (deadline ? MSG_DONTWAIT : 0));
        if (n < 0) {
            if (errno == EINTR) continue;
            if (!deadline || (errno != EAGAIN && errno != EWOULDBLOCK)) return SendResult::Failed;
            auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            if (wait <= 0) return SendResult::TimedOut;
            pollfd p{fd, POLLOUT, 0};
            // The wait is capped at 60 s so it fits poll's int, and the loop then recomputes what
            // is left; an interrupted poll just retries.
            if (::poll(&p, 1, static_cast<int>(std::min<long long>(wait, 60'000))) < 0 && errno != EINTR)
                return SendResult::Failed;
            continue;
        }
        // The descriptors left with the first bytes accepted, so later sendmsg calls for the rest
        // must not carry them again.
        fds = {};
        size_t sent = static_cast<size_t>(n);
        // Drops the parts sent in full and trims the first one sent in part: with an H-byte
        // header, a 100-byte payload and n = H + 30, the header part goes and the payload part
        // moves on 30 bytes to 70 left; an empty payload part is dropped with the header.
        while (left > 0 && sent >= part->iov_len) {
            sent -= part->iov_len;
            ++part;
            --left;
        }
        if (left > 0) {
            part->iov_base = static_cast<char *>(part->iov_base) + sent;
            part->iov_len -= sent;
        }
    }
    return SendResult::Ok;
}


// When a started frame must be complete; none when there is no limit.
struct FrameDeadline {
    // Zero or negative means the frame may take as long as it likes.
    std::chrono::milliseconds limit{};
    std::optional<Clock::time_point> at;
    void started() {
        // Set only on the first call, so the limit counts from the frame's first bytes, not from
        // each read.
        if (limit.count() > 0 && !at) at = Clock::now() + limit;
    }
    // Waits for the socket to become readable until the deadline; false when it passed.
    bool wait(int fd) const {
        if (!at) return true;
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*at - Clock::now()).count();
            if (left <= 0) return false;
            pollfd p{fd, POLLIN, 0};
            int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 60'000)));
            if (ready > 0) return true;
            // Returning true lets recvmsg run and report the error itself.
            if (ready < 0 && errno != EINTR) return true;  // the read reports the error
        }
    }
};

// Reads exactly size bytes into data; fds that arrive on the way are kept.
RecvResult read_some(int fd, char *data, size_t size, std::vector<UniqueFd> &fds, bool first, size_t *done_out,
                     FrameDeadline &deadline) {
    size_t done = 0;
    while (done < size) {
        // Checked before every read, so once a frame has started a silent peer cannot keep recvmsg
        // blocked past the deadline.
        if (!deadline.wait(fd)) return RecvResult::TimedOut;
        iovec iov{data + done, size - done};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFds)];
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        // MSG_CMSG_CLOEXEC makes the received descriptors close-on-exec from the start.
        ssize_t n = ::recvmsg(fd, &msg, MSG_CMSG_CLOEXEC);
        if (n < 0 && errno == EINTR) continue;
        // a peer that ended with our last reply unread resets the connection: it has simply gone
        if (n < 0 && errno != ECONNRESET) return RecvResult::Failed;
        // A reset counts as an orderly end of the stream, so it becomes Closed or Truncated below.
        if (n < 0) n = 0;
        // Descriptors are taken into owners before any result is decided, so on every return they
        // are closed with the Frame instead of leaking.
        for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
            // The payload length of the message divided by the size of an int gives the descriptor
            // count.
            size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int received;
                std::memcpy(&received, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
                fds.emplace_back(received);
            }
        }
        // a frame carries at most kMaxFds, however many reads it takes; the kernel drops the rest
        if (fds.size() > kMaxFds || (msg.msg_flags & MSG_CTRUNC)) return RecvResult::TooManyFds;
        // Closed only when nothing of the frame has arrived: the header read, no bytes in it yet,
        // and no deadline started; any later end is Truncated.
        if (n == 0) return (first && done == 0 && !deadline.at) ? RecvResult::Closed : RecvResult::Truncated;
        done += static_cast<size_t>(n);
        // Lets recv_frame keep the partial bytes of a failed chunk.
        if (done_out) *done_out = done;
        deadline.started();
    }
    return RecvResult::Ok;
}

// Fills addr for path, through an O_PATH descriptor of its folder when the path is too long.
bool make_address(const std::filesystem::path &path, sockaddr_un &addr, UniqueFd &dir_holder) {
    // Zeroed so the bytes past the path in sun_path are zero and the family is set once.
    addr = {};
    addr.sun_family = AF_UNIX;
    std::string text = path.string();
    // sun_path must hold the terminating zero too, hence greater-or-equal.
    if (text.size() >= sizeof addr.sun_path) {
        // The caller keeps dir_holder open until connect or bind is done, since the substitute
        // path names this descriptor's number.
        dir_holder.reset(::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!dir_holder) return false;
        // A folder opened as descriptor 5 gives "/proc/self/fd/5/server.sock".
        text = "/proc/self/fd/" + std::to_string(dir_holder.get()) + "/" + path.filename().string();
        if (text.size() >= sizeof addr.sun_path) return false;
    }
    std::memcpy(addr.sun_path, text.c_str(), text.size() + 1);
    return true;
}

}  // namespace

bool send_frame(int fd, uint16_t type, std::string_view payload, std::span<const int> fds) {
    // The size field is the payload length cut to 32 bits; the last field is always zero.
    FrameHeader header{static_cast<uint32_t>(payload.size()), type, 0};
    return write_frame(fd, header, payload, fds, std::nullopt) == SendResult::Ok;
}

SendResult send_frame_within(int fd, uint16_t type, std::string_view payload, std::chrono::milliseconds limit) {
    FrameHeader header{static_cast<uint32_t>(payload.size()), type, 0};
    // The limit counts from this call and covers the whole frame; no descriptors are sent this
    // way.
    return write_frame(fd, header, payload, {}, Clock::now() + limit);
}

RecvResult recv_frame(int fd, Frame &frame, std::chrono::milliseconds frame_limit) {
    FrameHeader header{};
    // Cleared first so a failed call never leaves the previous frame's payload or descriptors
    // behind.
    frame.fds.clear();
    frame.payload.clear();
    // Not started yet, so the wait for a frame's first byte has no limit.
    FrameDeadline deadline{frame_limit, std::nullopt};
    RecvResult r = read_some(fd, reinterpret_cast<char *>(&header), sizeof header, frame.fds, true, nullptr, deadline);
    if (r != RecvResult::Ok) return r;
    // Rejected before anything is allocated for the payload.
    if (header.size > kMaxPayload) return RecvResult::TooLarge;
    frame.type = header.type;
    // the buffer grows by what arrived (at most a chunk ahead of it), so a header that announces
    // 16 MiB and sends nothing costs one chunk, not 16 MiB
    constexpr size_t kChunk = 64 * 1024;
    size_t have = 0;
    while (have < header.size) {
        // A 150000-byte payload is read as 65536, 65536 and 18928 bytes.
        size_t want = std::min<size_t>(kChunk, header.size - have);
        frame.payload.resize(have + want);
        size_t got = 0;
        r = read_some(fd, frame.payload.data() + have, want, frame.fds, false, &got, deadline);
        if (r != RecvResult::Ok) {
            // Cuts the zero padding, leaving only the bytes that really arrived.
            frame.payload.resize(have + got);
            return r;
        }
        // An Ok read_some always filled all of want.
        have += want;
    }
    return RecvResult::Ok;
}

std::filesystem::path socket_path(const std::filesystem::path &root) { return root / "server.sock"; }

UniqueFd connect_unix(const std::filesystem::path &path) {
    sockaddr_un addr;
    UniqueFd dir;
    // dir stays alive until connect returns, since addr may name its descriptor.
    if (!make_address(path, addr, dir)) return {};
    UniqueFd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!sock) return {};
    // Retried only on EINTR; any other error gives an empty descriptor, with errno left set.
    while (::connect(sock.get(), reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        if (errno != EINTR) return {};
    }
    return sock;
}

UniqueFd listen_unix(const std::filesystem::path &path, std::string *error) {
    sockaddr_un addr;
    UniqueFd dir;
    // Reads errno, so it must be called straight after the failing step; error must not be null.
    auto failed = [&](const char *what) {
        *error = std::string(what) + " " + path.string() + ": " + std::strerror(errno);
        return UniqueFd();
    };
    if (!make_address(path, addr, dir)) return failed("cannot address");
    UniqueFd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!sock) return failed("cannot create a socket for");
    ::unlink(path.c_str());
    if (::bind(sock.get(), reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) return failed("cannot bind");
    // Up to 64 connections may wait to be accepted.
    if (::listen(sock.get(), 64) != 0) return failed("cannot listen on");
    return sock;
}

}  // namespace ce::protocol
