// This thread's connection to the device server. Each thread has its own socket, so that one
// thread's slow request (a wait for a process) never holds up another's.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "protocol/protocol.h"
#include "protocol/socket.h"
#include "windef.h"

namespace ce {

// What a call reports when the server cannot be reached or dropped the connection.
constexpr DWORD kServerGoneError = 1062;  // ERROR_SERVICE_NOT_ACTIVE

// The device this process belongs to: $CE_ROOT, else ./device, made absolute.
std::filesystem::path device_root();

// How the process introduces itself to the server: a program by its device path, a tool (cedev,
// tests) by its name; tools are not listed among the device's processes.
void set_process_name(std::u16string name, bool is_tool = false);

// Whether the device had the named fault set when this process first reached it; the calls a
// program makes on its own (CreateEventW, CreateThread, CreateWindowExW, surfaces) fail then.
bool fault_active(std::u16string_view name);

// The device's screen size as its server told this process when it first reached it, fixed for the
// life of a boot; zero when no server answers.
struct ScreenSize {
    int width = 0;
    int height = 0;
};
ScreenSize screen_size();

// Called before a thread blocks on anything but the server (an event, a sleep, its message queue),
// where it would not notice the server's end: once in a program's life, this starts a thread that
// watches the first connection and ends the program when the server's side closes. Until a program
// first blocks it has no such thread, so its start does not wait for one to be made.
void watch_server_while_blocked();

// Ends a program of the device whose server has gone (killed, or it dropped this process): one
// line on stderr, then ExitProcess(1), whichever thread noticed first. For a tool (cedev, a test)
// it returns and the failed call reports itself.
void server_gone();

// Why this process could not talk to its device although something answered at the socket: the
// server refused the connection (with its reason), or the server is run by another user. Empty when
// nothing was refused.
std::string connection_refusal();

class ServerConnection {
public:
    // The calling thread's connection, opened on first use; nullptr when no server answers.
    static ServerConnection *current();
    // A connection of its own, introduced to the server; nullptr when no server answers.
    static std::unique_ptr<ServerConnection> open();
    // The same, introduced as the process's event stream: from the hello's reply on, the server
    // writes the process's events to it.
    static std::unique_ptr<ServerConnection> open_event_stream();

    template <class Request>
    std::optional<typename Request::Reply> call(const Request &request, std::span<const int> fds = {}) {
        std::string reply;
        if (!transact(static_cast<uint16_t>(Request::type), protocol::encode(request), fds, reply))
            return std::nullopt;
        typename Request::Reply decoded;
        if (!protocol::decode(reply, decoded)) {
            broken_ = true;
            return std::nullopt;
        }
        return decoded;
    }

    explicit ServerConnection(protocol::UniqueFd fd) : fd_(std::move(fd)) {}

    // The socket itself, for a connection the server turns into an event stream.
    int descriptor() const { return fd_.get(); }

private:
    static std::unique_ptr<ServerConnection> open(bool event_stream);
    bool transact(uint16_t type, const std::string &payload, std::span<const int> fds, std::string &reply);

    protocol::UniqueFd fd_;
    bool broken_ = false;
};

// Sends a request on this thread's connection; nullopt when the device is unreachable.
template <class Request>
std::optional<typename Request::Reply> call_server(const Request &request, std::span<const int> fds = {}) {
    ServerConnection *connection = ServerConnection::current();
    if (!connection) return std::nullopt;
    return connection->call(request, fds);
}

}  // namespace ce
