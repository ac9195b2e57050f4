#include "client.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <optional>

#include "handlers.h"
#include "kernel/text.h"
#include "log.h"
#include "server.h"

namespace ce::server {

std::string Client::describe() const {
    std::string name = introduced ? utf16_to_utf8(program) : "not introduced";
    return "client pid " + std::to_string(pid) + " (" + name + ")";
}

namespace {

enum class Outcome { Served, Malformed, SendFailed, ReplyTooLarge };

template <class Request> Outcome serve(Client &client, const std::string &payload) {
    Request request;
    if (!protocol::decode(payload, request)) return Outcome::Malformed;
    typename Request::Reply reply = handle(client, request);
    std::string out = protocol::encode(reply);
    // the client would refuse it; the handlers keep their replies within a frame
    if (out.size() > protocol::kMaxPayload) return Outcome::ReplyTooLarge;
    if (!protocol::send_frame(client.fd.get(), static_cast<uint16_t>(Request::type), out))
        return Outcome::SendFailed;
    return Outcome::Served;
}

Outcome dispatch(Client &client, const protocol::Frame &frame) {
    using protocol::RequestType;
    switch (static_cast<RequestType>(frame.type)) {
#define CE_DISPATCH(name) \
    case RequestType::name: return serve<protocol::name##Request>(client, frame.payload);
        CE_PROTOCOL_REQUESTS(CE_DISPATCH)
#undef CE_DISPATCH
    case RequestType::Count: break;
    }
    return Outcome::Malformed;
}

std::optional<ucred> peer_credentials(int fd) {
    ucred cred{};
    socklen_t size = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return std::nullopt;
    return cred;
}

void serve_frames(Server &server, Client &client);

}  // namespace

void serve_client(Server &server, protocol::UniqueFd fd) {
    Client client(server, std::move(fd));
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

void serve_frames(Server &server, Client &client) {
    const std::chrono::milliseconds frame_limit(server.config().frame_time_limit_ms);
    protocol::Frame frame;
    for (;;) {
        protocol::RecvResult received = protocol::recv_frame(client.fd.get(), frame, frame_limit);
        if (received != protocol::RecvResult::Ok) {
            if (received == protocol::RecvResult::TimedOut)
                log_line(client.describe() + ": frame not completed within " + std::to_string(frame_limit.count()) +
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
        Outcome outcome = dispatch(client, frame);
        client.fds.clear();
        if (outcome == Outcome::Malformed) {
            log_line(client.describe() + ": malformed request (type " + std::to_string(frame.type) + ", " +
                     protocol::request_name(frame.type) + ", " + std::to_string(frame.payload.size()) +
                     " bytes); dropped");
            break;
        }
        if (outcome == Outcome::ReplyTooLarge) {
            log_line(client.describe() + ": the reply to its " + protocol::request_name(frame.type) +
                     " is larger than a frame; dropped");
            break;
        }
        if (outcome == Outcome::SendFailed) {
            log_line(client.describe() + ": left before its reply; dropped");
            break;
        }
        if (client.halt_after_reply) server.halt();
    }
}

}  // namespace

}  // namespace ce::server
