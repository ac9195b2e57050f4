// One connection to the server and the process behind it.
#pragma once

#include <string>
#include <vector>

#include "protocol/socket.h"

namespace ce::server {

class Server;

struct Client {
    Client(Server &owner, protocol::UniqueFd socket) : server(owner), fd(std::move(socket)) {}

    Server &server;
    protocol::UniqueFd fd;
    uint32_t pid = 0;              // from the socket's credentials
    bool introduced = false;       // Hello seen
    bool is_tool = false;
    std::u16string program;
    std::vector<protocol::UniqueFd> fds;  // descriptors that came with the current request
    bool halt_after_reply = false;
    bool event_stream = false;  // the server writes events to this connection
    bool tool_seat = false;     // on a seat of the tool's reserve: only the tool may keep it
    std::string refusal;        // set by a handler that refuses the connection: sent instead of its reply

    std::string describe() const;
    // Tells this connection from any other open at the same time.
    uint64_t connection_id() const { return reinterpret_cast<uintptr_t>(this); }
};

// Serves one client until it leaves or misbehaves; runs on the client's own thread.
void serve_client(Server &server, protocol::UniqueFd fd, bool tool_seat);

}  // namespace ce::server
