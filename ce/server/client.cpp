#include "client.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <optional>
#include <semaphore>
#include <type_traits>

#include "handlers.h"
#include "kernel/text.h"
#include "log.h"
#include "server.h"

namespace ce::server {

std::string Client::describe() const {
    std::string name = introduced ? clip(utf16_to_utf8(program), 120) : "not introduced";
    return "client pid " + std::to_string(pid) + " (" + name + ")";
}

namespace {

enum class Outcome { Served, Malformed, SendFailed, ReplyTooLarge, ReplyNotTaken, NoRoomForReply, Refused };

template <class Request, class... Of> constexpr bool is_one_of = (std::is_same_v<Request, Of> || ...);

// Requests that only read what the server holds: answering one again gives the same answer, so a
// large reply there is no room to hold yet is let go and produced again once there is room.
template <class Request>
constexpr bool kReadsOnly =
    is_one_of<Request, protocol::RegQueryValueRequest, protocol::RegListValuesRequest, protocol::RegExportRequest,
              protocol::ListProcessesRequest, protocol::ListDevicesRequest, protocol::DriverLogRequest,
              protocol::ListWindowsRequest, protocol::FindWindowRequest, protocol::GetClipboardTextRequest,
              protocol::GlyphsRequest>;

// Replies up to this size are sent without a hold on the server's reply memory: the socket's own
// buffer takes most of them whole, and the others' replies are all this small.
constexpr size_t kSmallReply = 64 * 1024;

// What serving one request came to, and the size of its reply for the log.
struct Served {
    Outcome outcome;
    size_t reply_bytes = 0;
};

// The reply's record is gone once it is encoded: only its bytes are held while they are sent.
template <class Request> std::string produce(Client &client, const Request &request) {
    typename Request::Reply reply = handle(client, request);
    return protocol::encode(reply);
}

class Producing {
public:
    explicit Producing(std::counting_semaphore<Server::kProducers> &gate) : gate_(gate) { gate_.acquire(); }
    Producing(const Producing &) = delete;
    Producing &operator=(const Producing &) = delete;
    ~Producing() { gate_.release(); }

private:
    std::counting_semaphore<Server::kProducers> &gate_;
};

template <class Request> Served serve(Client &client, protocol::Frame &frame) {
    Request request;
    if (!protocol::decode(frame.payload, request)) return {Outcome::Malformed};
    std::string().swap(frame.payload);  // the request's bytes are not held while it is served
    const std::chrono::milliseconds limit(client.server.config().frame_time_limit_ms);
    std::string out;
    std::optional<ReplyMemory::Hold> hold;
    if constexpr (kReadsOnly<Request>) {
        // a large reply is held only within the bound of the server's reply memory; while there is
        // no room for it, it waits without its bytes, so that clients that ask and never read hold
        // no more than the bound, and are dropped once their time to read has passed
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            size_t size = 0;
            {
                Producing producing(client.server.producing());
                out = produce(client, request);
                if (out.size() <= kSmallReply) break;
                if (auto room = client.server.reply_memory().try_hold(out.size())) {
                    hold.emplace(std::move(*room));
                    break;
                }
                size = out.size();
                std::string().swap(out);
            }
            if (!client.server.reply_memory().wait_for_room(size, deadline)) return {Outcome::NoRoomForReply, size};
        }
    } else {
        out = produce(client, request);
    }
    if (!client.refusal.empty()) {
        client.server.log_refusal(client.refusal);
        protocol::send_frame_within(client.fd.get(), protocol::kRefusedType, client.refusal, limit);
        return {Outcome::Refused};
    }
    // the client would refuse it; the handlers keep their replies within a frame
    if (out.size() > protocol::kMaxPayload) return {Outcome::ReplyTooLarge, out.size()};
    switch (protocol::send_frame_within(client.fd.get(), static_cast<uint16_t>(Request::type), out, limit)) {
    case protocol::SendResult::Ok: return {Outcome::Served, out.size()};
    case protocol::SendResult::TimedOut: return {Outcome::ReplyNotTaken, out.size()};
    case protocol::SendResult::Failed: break;
    }
    return {Outcome::SendFailed, out.size()};
}

Served dispatch(Client &client, protocol::Frame &frame) {
    using protocol::RequestType;
    switch (static_cast<RequestType>(frame.type)) {
#define CE_DISPATCH(name) \
    case RequestType::name: return serve<protocol::name##Request>(client, frame);
        CE_PROTOCOL_REQUESTS(CE_DISPATCH)
#undef CE_DISPATCH
    case RequestType::Count: break;
    }
    return {Outcome::Malformed};
}

std::optional<ucred> peer_credentials(int fd) {
    ucred cred{};
    socklen_t size = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return std::nullopt;
    return cred;
}

void serve_frames(Server &server, Client &client);

}  // namespace

void serve_client(Server &server, protocol::UniqueFd fd, bool tool_seat) {
    Client client(server, std::move(fd));
    client.tool_seat = tool_seat;
    std::optional<ucred> peer = peer_credentials(client.fd.get());
    // the device belongs to the user who booted it; the socket's mode keeps others out, and this
    // holds even when the mode was loosened
    if (!peer || peer->uid != ::geteuid()) {
        log_line(peer ? "connection of pid " + std::to_string(peer->pid) + " from user " + std::to_string(peer->uid) +
                            " refused: the device belongs to user " + std::to_string(::geteuid())
                      : std::string("connection refused: its credentials cannot be read"));
        return;
    }
    client.pid = static_cast<uint32_t>(peer->pid);
    try {
        serve_frames(server, client);
    } catch (const std::exception &e) {
        // out of memory (or any other failure) while serving one request ends that connection only
        log_line(client.describe() + ": cannot serve its request (" + e.what() + "); dropped");
    }
    if (client.event_stream) server.events().detach(client.pid, client.fd.get());
    if (client.introduced && !client.is_tool) server.processes().detach(client.pid);
    // a tool's device and file handles live as long as its connection
    if (client.introduced && client.is_tool) {
        server.devices().close_all(client.pid);
        server.files().close_all(client.pid);
        server.windows().remove_connection(client.connection_id());
    }
}

namespace {

// Waits for the Hello's first byte until hello_by; false when it has not begun by then.
bool hello_begins(int fd, std::chrono::steady_clock::time_point hello_by) {
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(hello_by - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready > 0 || (ready < 0 && errno != EINTR)) return true;  // the read tells what came
    }
}

void serve_frames(Server &server, Client &client) {
    const std::chrono::milliseconds frame_limit(server.config().frame_time_limit_ms);
    // a connection holds a seat: one that does not say who it is gives it back soon
    const std::chrono::milliseconds hello_limit(server.config().hello_time_limit_ms);
    const auto hello_by = std::chrono::steady_clock::now() + hello_limit;
    protocol::Frame frame;
    for (;;) {
        std::chrono::milliseconds limit = frame_limit;
        if (!client.introduced) {
            if (!hello_begins(client.fd.get(), hello_by)) {
                log_line(client.describe() + ": did not say Hello within " + std::to_string(hello_limit.count()) +
                         " ms; dropped");
                break;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(hello_by - std::chrono::steady_clock::now());
            limit = std::clamp(left, std::chrono::milliseconds(1), frame_limit);
        }
        protocol::RecvResult received = protocol::recv_frame(client.fd.get(), frame, limit);
        if (received != protocol::RecvResult::Ok) {
            if (received == protocol::RecvResult::TimedOut)
                log_line(client.describe() + ": frame not completed within " + std::to_string(limit.count()) +
                         " ms of its start (" + std::to_string(frame.payload.size()) + " bytes of its payload came); dropped");
            else if (received != protocol::RecvResult::Closed)
                log_line(client.describe() + ": " + protocol::describe(received) + "; dropped");
            break;
        }
        bool hello = frame.type == static_cast<uint16_t>(protocol::RequestType::Hello);
        if (hello == client.introduced) {
            log_line(client.describe() + ": " + (hello ? "second Hello" : "request before Hello") + "; dropped");
            break;
        }
        client.fds = std::move(frame.fds);
        const size_t request_bytes = frame.payload.size();
        Served served = dispatch(client, frame);
        client.fds.clear();
        const std::string name = protocol::request_name(frame.type);
        const std::string reply = " (" + std::to_string(served.reply_bytes) + " bytes)";
        switch (served.outcome) {
        case Outcome::Served: break;
        case Outcome::Malformed:
            log_line(client.describe() + ": malformed request (type " + std::to_string(frame.type) + ", " + name + ", " +
                     std::to_string(request_bytes) + " bytes); dropped");
            break;
        case Outcome::ReplyTooLarge:
            log_line(client.describe() + ": the reply to its " + name + " is larger than a frame; dropped");
            break;
        case Outcome::SendFailed: log_line(client.describe() + ": left before its reply; dropped"); break;
        case Outcome::ReplyNotTaken:
            log_line(client.describe() + ": did not read its reply to its " + name + reply + " within " +
                     std::to_string(frame_limit.count()) + " ms; dropped");
            break;
        case Outcome::NoRoomForReply:
            log_line(client.describe() + ": no room for its reply to its " + name + reply + " within " +
                     std::to_string(frame_limit.count()) + " ms: replies not yet read hold the server's " +
                     std::to_string(server.reply_memory().limit()) + " bytes for them; dropped");
            break;
        case Outcome::Refused: break;
        }
        if (served.outcome != Outcome::Served) break;
        if (client.halt_after_reply) server.halt();
    }
}

}  // namespace

}  // namespace ce::server
