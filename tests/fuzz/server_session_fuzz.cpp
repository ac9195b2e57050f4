// Sessions of window requests on live windows: the input is a script of steps, each a request made
// by one of three device processes or two tool connections, with handles taken from the windows
// made so far (destroyed ones included, and the handle the next window will get). Processes end and
// tool connections close in the middle of a session; their windows must go with them.
//
// The server is started once in this process on a temporary root. Processes are driven through the
// server's handlers with pids of their own; tools through real connections, each served on its own
// thread as the server serves any connection. After each ListWindows and at the end of a session the
// listing must hold: every window once, children below their parents and at most 50 deep, no chain
// of owners that comes back on itself, and nothing left of a session once its processes and tools
// are gone.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_socket.h"
#include "protocol/protocol.h"
#include "protocol/socket.h"
#include "server/client.h"
#include "server/handlers.h"
#include "server/server.h"

namespace {

namespace fs = std::filesystem;
using namespace ce::protocol;

constexpr std::string_view kRegistry = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Ident]\n\"Name\"=\"NRVDEVICE\"\n";
constexpr int kAnswerTimeoutMs = 10000;
constexpr uint32_t kMaxDepth = 50;
constexpr int kProcesses = 3, kTools = 2;

// The input, read a field at a time; zeros once it is used up.
class Script {
public:
    explicit Script(std::string_view bytes) : bytes_(bytes) {}
    bool done() const { return bytes_.empty(); }
    uint8_t byte() {
        if (bytes_.empty()) return 0;
        uint8_t b = static_cast<uint8_t>(bytes_.front());
        bytes_.remove_prefix(1);
        return b;
    }
    uint32_t word() {
        uint32_t v = 0;
        for (int shift = 0; shift < 32; shift += 8) v |= static_cast<uint32_t>(byte()) << shift;
        return v;
    }

private:
    std::string_view bytes_;
};

fs::path g_root;

bool wait_readable(int fd) { return fuzz::wait_readable(fd, kAnswerTimeoutMs); }

// A tool's connection, served by the server on a thread as any connection is.
class ToolConnection {
public:
    explicit ToolConnection(ce::server::Server &server) {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) fuzz::fail("socketpair", "made", "failed");
        fd_.reset(ends[0]);
        served_ = std::thread([&server, fd = UniqueFd(ends[1])]() mutable { ce::server::serve_client(server, std::move(fd), false); });
        ask(HelloRequest{u"session", 1});
    }
    ToolConnection(const ToolConnection &) = delete;
    ToolConnection &operator=(const ToolConnection &) = delete;
    // Closes the connection and waits until the server has let it go.
    ~ToolConnection() {
        ::shutdown(fd_.get(), SHUT_WR);
        served_.join();
    }

    template <class Request> typename Request::Reply ask(const Request &request) {
        const std::string what = std::string("a tool's ") + request_name(static_cast<uint16_t>(Request::type));
        if (!send_frame(fd_.get(), static_cast<uint16_t>(Request::type), encode(request)))
            fuzz::fail(what, "sent", "the server closed the connection");
        if (!wait_readable(fd_.get())) fuzz::fail(what, "answered within " + std::to_string(kAnswerTimeoutMs) + " ms", "no answer");
        Frame reply;
        RecvResult received = recv_frame(fd_.get(), reply);
        typename Request::Reply decoded;
        if (received != RecvResult::Ok || reply.type != static_cast<uint16_t>(Request::type) || !decode(reply.payload, decoded))
            fuzz::fail(what, "its reply", std::string(describe(received)) + ", type " + std::to_string(reply.type));
        return decoded;
    }

private:
    UniqueFd fd_;
    std::thread served_;
};

// A process of the device, its requests handed to the server's handlers as its connection would.
class DeviceProcess {
public:
    DeviceProcess(ce::server::Server &server, uint32_t pid) : server_(server), client_(server, socket_end()) {
        client_.pid = pid;
        client_.introduced = true;
        client_.program = u"\\Windows\\session.exe";
        server_.processes().attach(pid, client_.program);
    }
    DeviceProcess(const DeviceProcess &) = delete;
    DeviceProcess &operator=(const DeviceProcess &) = delete;
    // The process ends: its last connection closes.
    ~DeviceProcess() { server_.processes().detach(client_.pid); }

    template <class Request> typename Request::Reply ask(const Request &request) { return ce::server::handle(client_, request); }

private:
    static UniqueFd socket_end() {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) fuzz::fail("socketpair", "made", "failed");
        ::close(ends[1]);
        return UniqueFd(ends[0]);
    }

    ce::server::Server &server_;
    ce::server::Client client_;
};

std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", v);
    return text;
}

// What must hold of any listing.
void check_listing(const ListWindowsReply &listing) {
    std::set<uint32_t> seen;
    std::map<uint32_t, uint32_t> owner_of;
    uint32_t previous_depth = 0;
    for (const WindowListing &w : listing.windows) {
        if (!seen.insert(w.hwnd).second) fuzz::fail("window " + hex(w.hwnd), "listed once", "listed again");
        if (w.depth > kMaxDepth) fuzz::fail("window " + hex(w.hwnd), "at most 50 deep", std::to_string(w.depth));
        if (w.depth > previous_depth + 1 || (w.depth > 0 && seen.size() == 1))
            fuzz::fail("window " + hex(w.hwnd), "listed below its parent", "depth " + std::to_string(w.depth));
        previous_depth = w.depth;
        owner_of[w.hwnd] = w.state.owner;
    }
    for (const auto &[hwnd, owner] : owner_of) {
        uint32_t at = owner;
        for (size_t steps = 0; at; ++steps) {
            if (at == hwnd || steps > owner_of.size())
                fuzz::fail("owners of window " + hex(hwnd), "a chain that ends", "a cycle through " + hex(at));
            auto next = owner_of.find(at);
            at = next == owner_of.end() ? 0 : next->second;
        }
    }
}

class Harness {
public:
    Harness() {
        std::string name = (fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) / "ce-fuzz-session-XXXXXX";
        if (!::mkdtemp(name.data())) fuzz::fail("temporary device root", "created", name);
        root_ = name;
        g_root = root_;
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(g_root, ec);
        });
        fs::create_directories(root_ / "fs" / "Windows");
        std::ofstream(root_ / "registry.reg") << kRegistry;
        server_ = std::make_unique<ce::server::Server>(root_);
        std::string error;
        bool running = false;
        if (!server_->start(&error, &running)) fuzz::fail("server start", "started", error);
        std::thread([this] { server_->run(); }).detach();
        screen_ = DeviceProcess(*server_, next_pid_++).ask(ScreenInfoRequest{});
    }

    void run(std::string_view input) {
        Script script(input);
        for (auto &p : processes_) p = std::make_unique<DeviceProcess>(*server_, next_pid_++);
        for (auto &t : tools_) t = std::make_unique<ToolConnection>(*server_);
        handles_.clear();
        last_made_ = 0;
        while (!script.done()) step(script);
        for (auto &p : processes_) p.reset();
        for (auto &t : tools_) t.reset();
        ListWindowsReply left = DeviceProcess(*server_, next_pid_++).ask(ListWindowsRequest{});
        if (!left.windows.empty())
            fuzz::fail("windows once every process and tool of the session is gone", "none",
                       std::to_string(left.windows.size()) + ", the first " + hex(left.windows.front().hwnd));
        server_->faults().clear_all();
    }

private:
    // Someone to make the request: one of the processes, or one of the tools.
    template <class Request> typename Request::Reply ask(uint8_t who, const Request &request) {
        who %= kProcesses + kTools;
        if (who < kProcesses) return processes_[who]->ask(request);
        return tools_[who - kProcesses]->ask(request);
    }

    // None, a window made so far, the one the next window will get, or any number.
    uint32_t pick(Script &script) {
        uint8_t b = script.byte();
        if (b == 0) return 0;
        if (b == 1) return last_made_ ? last_made_ + 2 : 0x00010010;
        if (b == 2) return script.word();
        if (handles_.empty()) return 0;
        return handles_[(b - 3u) % handles_.size()];
    }

    WindowState state(Script &script, uint32_t parent) {
        WindowState s;
        s.parent = parent;
        s.owner = pick(script);
        uint8_t flags = script.byte();
        s.visible = flags & 1;
        s.enabled = (flags & 2) ? 0 : 1;
        s.ex_style = (flags & 4) ? 0x00000008u : 0;  // WS_EX_TOPMOST
        s.style = (parent ? 0x40000000u : 0) | (s.visible ? 0x10000000u : 0);
        s.class_name = (flags & 8) ? std::u16string(300, u'C') : u"Session";
        s.text = std::u16string(static_cast<size_t>(script.byte()) * 16, u'T');
        auto coordinate = [&](int limit) { return static_cast<int32_t>(script.byte() * limit / 255); };
        int32_t left = coordinate(static_cast<int>(screen_.width)), top = coordinate(static_cast<int>(screen_.height));
        s.rect = s.client = {left, top, left + coordinate(400) + 1, top + coordinate(300) + 1};
        return s;
    }

    void made(const CreateWindowReply &reply) {
        if (reply.error || !reply.hwnd) return;
        handles_.push_back(reply.hwnd);
        last_made_ = reply.hwnd;
    }

    void step(Script &script) {
        uint8_t op = script.byte();
        uint8_t who = script.byte();
        switch (op % 13) {
        case 0: {
            uint32_t parent = pick(script);
            made(ask(who, CreateWindowRequest{state(script, parent)}));
            break;
        }
        case 1: {
            uint32_t hwnd = pick(script);
            ask(who, SetWindowStateRequest{hwnd, state(script, 0), script.byte() & 1u});
            break;
        }
        case 2: ask(who, SetForegroundRequest{pick(script)}); break;
        case 3: ask(who, SetCaptureRequest{pick(script)}); break;
        case 4: ask(who, DestroyWindowRequest{pick(script)}); break;
        case 5: check_listing(ask(who, ListWindowsRequest{})); break;
        case 6: ask(who, FindWindowRequest{1, u"Session", script.byte() & 1u, std::u16string(script.byte() * 16u, u'T')}); break;
        case 7: {
            uint32_t x = script.byte() * screen_.width / 256, y = script.byte() * screen_.height / 256;
            ask(who, ClickRequest{x, y});
            break;
        }
        case 8: ask(who, KeyRequest{script.byte(), 1, 1}); break;
        case 9: ask(who, PostToWindowRequest{pick(script), 0x0111, script.word(), 0}); break;
        case 10: {
            // a chain of child windows, each below the one before
            uint32_t parent = pick(script);
            for (int n = script.byte(); n > 0; --n) {
                CreateWindowReply reply = ask(who, CreateWindowRequest{state(script, parent)});
                made(reply);
                if (reply.error) break;
                parent = reply.hwnd;
            }
            break;
        }
        case 11: {
            // a process ends, or a tool closes its connection, and another takes its place
            who %= kProcesses + kTools;
            if (who < kProcesses) {
                processes_[who] = std::make_unique<DeviceProcess>(*server_, next_pid_++);
            } else {
                tools_[who - kProcesses].reset();
                tools_[who - kProcesses] = std::make_unique<ToolConnection>(*server_);
            }
            break;
        }
        case 12: ask(who, ShowCursorRequest{script.byte() & 1u}); break;
        }
    }

    fs::path root_;
    std::unique_ptr<ce::server::Server> server_;
    ScreenInfoReply screen_;
    // pids no process of the host has, far above what the kernel hands out
    uint32_t next_pid_ = 0x70000000;
    std::unique_ptr<DeviceProcess> processes_[kProcesses];
    std::unique_ptr<ToolConnection> tools_[kTools];
    std::vector<uint32_t> handles_;
    uint32_t last_made_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Never destroyed: the server's threads serve until the process exits.
    static Harness &harness = *new Harness();
    harness.run(std::string_view(reinterpret_cast<const char *>(data), size));
    return 0;
}
