#include "connection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "text.h"
#include "windows.h"

namespace ce {

namespace {

std::mutex g_name_mutex;
// what the first hello's reply told, under g_name_mutex
std::vector<std::u16string> g_faults;
ScreenSize g_screen;
bool g_hello_known = false;
// Until the program entry names the process, it is a tool (cedev, a test, the server itself).
std::u16string g_process_name;
bool g_is_tool = true;

// Once a program has reached its server, a server that cannot be reached any more has gone.
std::atomic<bool> g_reached{false};
std::atomic<bool> g_gone{false};

std::string g_refusal;  // under g_name_mutex

void note_refusal(const std::string &reason) {
    std::lock_guard lock(g_name_mutex);
    g_refusal = reason;
}

// The server must be run by this process's own user: another user's server at the socket would
// see every request and could answer anything.
bool server_is_own(int fd, const std::filesystem::path &socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
        note_refusal("cannot tell who runs the device server at " + socket.string() + ": " + std::strerror(errno));
        return false;
    }
    if (peer.uid == ::geteuid()) return true;
    note_refusal("the device server at " + socket.string() + " is run by user " + std::to_string(peer.uid) +
                 ", not by this user (" + std::to_string(::geteuid()) + "); not talking to it");
    return false;
}

std::u16string executable_name() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? u"unknown" : utf8_to_utf16(exe.filename().string());
}

bool is_tool() {
    std::lock_guard lock(g_name_mutex);
    return g_is_tool;
}

// A duplicate of a program's first connection, kept to be polled by the watching thread (never
// read, so the connection's replies stay where they belong); -1 for a tool or before any.
std::atomic<int> g_watched_fd{-1};
std::atomic<bool> g_watching{false};

}  // namespace

std::filesystem::path device_root() {
    const char *env = std::getenv("CE_ROOT");
    std::filesystem::path root = (env && *env) ? env : "device";
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(root, ec);
    return ec ? root : absolute.lexically_normal();
}

std::string connection_refusal() {
    std::lock_guard lock(g_name_mutex);
    return g_refusal;
}

ScreenSize screen_size() {
    ServerConnection::current();
    std::lock_guard lock(g_name_mutex);
    return g_screen;
}

bool fault_active(std::u16string_view name) {
    ServerConnection::current();
    std::lock_guard lock(g_name_mutex);
    return std::find(g_faults.begin(), g_faults.end(), name) != g_faults.end();
}

void watch_server_while_blocked() {
    const int fd = g_watched_fd.load();
    if (fd < 0 || g_watching.exchange(true)) return;
    std::thread([fd] {
        pollfd watched{fd, POLLRDHUP, 0};
        for (;;) {
            int ready = ::poll(&watched, 1, -1);
            if (ready < 0 && errno == EINTR) continue;
            if (ready > 0 && (watched.revents & (POLLRDHUP | POLLHUP | POLLERR))) server_gone();
            return;
        }
    }).detach();
}

void server_gone() {
    // ExitProcess still tells the server; on the ending thread that call fails back to here
    thread_local bool ending = false;
    if (ending || is_tool()) return;
    if (g_gone.exchange(true)) {
        // another thread is ending the process with its one line
        for (;;) ::pause();
    }
    ending = true;
    std::fprintf(stderr, "%s: the device server has gone\n", utf16_to_utf8(executable_name()).c_str());
    ExitProcess(1);
}

void set_process_name(std::u16string name, bool is_tool) {
    std::lock_guard lock(g_name_mutex);
    g_process_name = std::move(name);
    g_is_tool = is_tool;
}

std::unique_ptr<ServerConnection> ServerConnection::open() { return open(false); }

std::unique_ptr<ServerConnection> ServerConnection::open_event_stream() { return open(true); }

std::unique_ptr<ServerConnection> ServerConnection::open(bool event_stream) {
    if (g_gone) return nullptr;  // the server went away; later calls fail at once
    std::filesystem::path socket = protocol::socket_path(device_root());
    protocol::UniqueFd fd = protocol::connect_unix(socket);
    if (!fd) {
        if (g_reached) server_gone();
        return nullptr;
    }
    if (!server_is_own(fd.get(), socket)) {
        if (!is_tool()) std::fprintf(stderr, "%s: %s\n", utf16_to_utf8(executable_name()).c_str(), connection_refusal().c_str());
        return nullptr;
    }
    auto connection = std::make_unique<ServerConnection>(std::move(fd));
    protocol::HelloRequest hello;
    {
        std::lock_guard lock(g_name_mutex);
        hello.program = g_process_name.empty() ? executable_name() : g_process_name;
        hello.is_tool = g_is_tool ? 1 : 0;
    }
    hello.event_stream = event_stream ? 1 : 0;
    auto reply = connection->call(hello);
    if (!reply) return nullptr;
    if (!g_reached.exchange(true) && !is_tool()) g_watched_fd = ::fcntl(connection->descriptor(), F_DUPFD_CLOEXEC, 0);
    std::lock_guard lock(g_name_mutex);
    if (!g_hello_known) {
        g_faults = std::move(reply->faults);
        g_screen = {static_cast<int>(reply->screen_width), static_cast<int>(reply->screen_height)};
        g_hello_known = true;
    }
    return connection;
}

ServerConnection *ServerConnection::current() {
    thread_local std::unique_ptr<ServerConnection> connection;
    // once this thread's connection broke, later calls fail at once
    if (connection) return connection->broken_ ? nullptr : connection.get();
    connection = open();
    return connection.get();
}

bool ServerConnection::transact(uint16_t type, const std::string &payload, std::span<const int> fds,
                                std::string &reply) {
    if (broken_) return false;
    protocol::Frame frame;
    bool sent = protocol::send_frame(fd_.get(), type, payload, fds);
    // a server that refused the connection may have closed it before the request went: its reason
    // is still there to read
    bool closed = !sent && (errno == EPIPE || errno == ECONNRESET);
    if ((!sent && !closed) || protocol::recv_frame(fd_.get(), frame) != protocol::RecvResult::Ok ||
        (!sent && frame.type != protocol::kRefusedType)) {
        broken_ = true;
        server_gone();
        return false;
    }
    if (frame.type == protocol::kRefusedType) {
        // the server could not take this connection (too many, no thread); it said why
        broken_ = true;
        note_refusal("the device server refused the connection: " + frame.payload);
        if (!is_tool()) std::fprintf(stderr, "%s: %s\n", utf16_to_utf8(executable_name()).c_str(), connection_refusal().c_str());
        return false;
    }
    if (frame.type != type) {
        broken_ = true;
        return false;
    }
    reply = std::move(frame.payload);
    return true;
}

}  // namespace ce
