// The server outlives any client: short, long, oversized, unknown or early requests, lengths that
// lie, descriptors beyond a frame's, and clients that vanish mid-request, are dropped and logged
// while other clients, the ones connected before included, go on. So do crowds: idle connections,
// frames announced and never sent, one connection over the user's bound, and connections or
// processes the server has no thread for.
#include <sys/resource.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "device_fixture.h"
#include "protocol/protocol.h"
#include "protocol/socket.h"

namespace ce::test {
namespace {

using namespace ce::protocol;

std::string header(uint32_t size, uint16_t type) {
    FrameHeader h{size, type, 0};
    return std::string(reinterpret_cast<const char *>(&h), sizeof h);
}

std::string hello() {
    std::string payload = encode(HelloRequest{u"robustness", 1});
    return header(static_cast<uint32_t>(payload.size()), static_cast<uint16_t>(RequestType::Hello)) + payload;
}

std::string frame(RequestType type, const std::string &payload) {
    return header(static_cast<uint32_t>(payload.size()), static_cast<uint16_t>(type)) + payload;
}

std::string hello_as(const std::u16string &program) { return frame(RequestType::Hello, encode(HelloRequest{program, 1})); }

// The longest line of a log, in bytes.
size_t longest_line(const std::string &log) {
    size_t longest = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) longest = std::max(longest, line.size());
    return longest;
}

TEST(ServerRobustness, BadClientsAreDroppedAndOthersGoOn) {
    Device device;
    // a client that was there before the bad ones and keeps asking on its own connection
    UniqueFd bystander = connect_unix(socket_path(device.root()));
    ASSERT_TRUE(bystander);
    Frame reply;
    ASSERT_TRUE(send_frame(bystander.get(), static_cast<uint16_t>(RequestType::Hello), encode(HelloRequest{u"bystander", 1})));
    ASSERT_EQ(recv_frame(bystander.get(), reply), RecvResult::Ok);
    std::string open_key = encode(RegOpenKeyRequest{0x80000002u, u"Software"});
    struct Case {
        const char *what;
        std::string bytes;
        const char *logged;
        int descriptors = 0;  // sent with the bytes
    } cases[] = {
        {"request before Hello", header(0, static_cast<uint16_t>(RequestType::ListProcesses)), "request before Hello"},
        {"unknown type", hello() + header(0, 999), "malformed request (type 999"},
        {"short payload", hello() + header(2, static_cast<uint16_t>(RequestType::RegOpenKey)) + "ab",
         "malformed request (type 7, RegOpenKey, 2 bytes)"},
        {"oversized frame", hello() + header(kMaxPayload + 1, static_cast<uint16_t>(RequestType::RegImport)),
         "frame larger than the limit"},
        {"gone mid-frame", hello() + header(100, static_cast<uint16_t>(RequestType::RegImport)) + "abc",
         "closed in the middle of a frame"},
        {"long payload", hello() + frame(RequestType::RegOpenKey, open_key + "x"),
         "malformed request (type 7, RegOpenKey, 37 bytes)"},
        {"text longer than its payload", hello() + frame(RequestType::RegOpenKey, open_key.substr(0, 4) + "\xff\xff\xff\x7f"),
         "malformed request (type 7, RegOpenKey, 8 bytes)"},
        {"list count beyond its payload", hello() + frame(RequestType::RegImport, std::string("\xff\xff\xff\xff")),
         "malformed request (type 14, RegImport, 4 bytes)"},
        {"more descriptors than a frame carries", hello() + frame(RequestType::ListProcesses, ""),
         "more descriptors than a frame carries", 8},
        {"a program name of 1 MiB", hello_as(std::u16string(1 << 20, u'n')),
         "connection refused: the program's name is 1048576 characters long, more than the 260 of a module's path"},
        {"a program name of 260 characters, 780 bytes", hello_as(std::u16string(260, u'名')) + header(0, 999),
         "...[660 more bytes]): malformed request (type 999"},
    };
    for (const Case &c : cases) {
        UniqueFd fd = connect_unix(socket_path(device.root()));
        ASSERT_TRUE(fd) << c.what;
        if (c.descriptors) {
            std::vector<int> extra(static_cast<size_t>(c.descriptors), STDIN_FILENO);
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 8)] = {};
            iovec iov{const_cast<char *>(c.bytes.data()), c.bytes.size()};
            msghdr msg{};
            msg.msg_iov = &iov;
            msg.msg_iovlen = 1;
            msg.msg_control = control;
            msg.msg_controllen = CMSG_SPACE(sizeof(int) * extra.size());
            cmsghdr *cmsg = CMSG_FIRSTHDR(&msg);
            cmsg->cmsg_level = SOL_SOCKET;
            cmsg->cmsg_type = SCM_RIGHTS;
            cmsg->cmsg_len = CMSG_LEN(sizeof(int) * extra.size());
            std::memcpy(CMSG_DATA(cmsg), extra.data(), sizeof(int) * extra.size());
            ASSERT_EQ(::sendmsg(fd.get(), &msg, MSG_NOSIGNAL), static_cast<ssize_t>(c.bytes.size())) << c.what;
        } else {
            ASSERT_EQ(::send(fd.get(), c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL),
                      static_cast<ssize_t>(c.bytes.size()));
        }
        ::shutdown(fd.get(), SHUT_WR);
        EXPECT_TRUE(wait_until([&] { return device.log().find(c.logged) != std::string::npos; }))
            << c.what << ": expected the log to say '" << c.logged << "', log:\n" << device.log();
        CommandResult ps = device.cedev({"ps"});
        EXPECT_EQ(ps.exit_code, 0) << c.what << ": the server stopped answering: " << ps.err;
        RegOpenKeyReply opened;
        ASSERT_TRUE(send_frame(bystander.get(), static_cast<uint16_t>(RequestType::RegOpenKey), open_key) &&
                    recv_frame(bystander.get(), reply) == RecvResult::Ok && decode(reply.payload, opened))
            << c.what << ": the client connected before lost its connection";
        EXPECT_EQ(opened.error, 0u) << c.what;
    }
    // a client's texts come into the log in bounded pieces
    EXPECT_LT(longest_line(device.log()), 512u) << "the log's longest line";
}

size_t threads_of(pid_t pid) {
    std::error_code ec;
    size_t n = 0;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/task", ec), end; !ec && it != end;
         it.increment(ec))
        ++n;
    return n;
}

// A connection that said Hello as a tool; empty when it was refused.
UniqueFd introduced(const Device &device, std::string *refusal = nullptr) {
    UniqueFd fd = connect_unix(socket_path(device.root()));
    Frame reply;
    if (!fd) return {};
    // a connection the server refused may be closed before the Hello goes; the reason is there to read
    send_frame(fd.get(), static_cast<uint16_t>(RequestType::Hello), encode(HelloRequest{u"crowd", 1}));
    if (recv_frame(fd.get(), reply) != RecvResult::Ok) return {};
    if (reply.type == kRefusedType) {
        if (refusal) *refusal = reply.payload;
        return {};
    }
    return fd;
}

template <class Request> std::optional<typename Request::Reply> ask(int fd, const Request &request) {
    Frame frame;
    typename Request::Reply reply;
    if (!send_frame(fd, static_cast<uint16_t>(Request::type), encode(request)) || recv_frame(fd, frame) != RecvResult::Ok ||
        frame.type != static_cast<uint16_t>(Request::type) || !decode(frame.payload, reply))
        return std::nullopt;
    return reply;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kResidentMemoryTells = false;
constexpr int kCrowd = 24;  // a thread each; the thread sanitizer makes each one dear
#else
constexpr bool kResidentMemoryTells = true;
constexpr int kCrowd = 60;
#endif
constexpr int kMaxConnections = kCrowd + 8;

// Crowds of connections while a bystander connected before them is served: each row ends with
// the server answering, the thread count back where it was and, where the server refuses, one
// clear line for the client it refused, while the device's tool still gets in unless the server
// cannot serve anyone. The device allows kMaxConnections per user and per process, a frame 1.5 s
// from its first byte to its last, and a new connection 3 s to say Hello.
TEST(ServerRobustness, CrowdsLeaveOthersServedAndThreadsComeBack) {
    Device device(false);
    std::ofstream(device.root() / "device.conf")
        << "screen=800x480\npanel=default\nmax_connections=" << kMaxConnections
        << "\nmax_connections_per_process=" << kMaxConnections << "\nframe_time_limit_ms=1500\nhello_time_limit_ms=3000\n";
    CommandResult boot = device.cedev({"boot"});
    ASSERT_EQ(boot.exit_code, 0) << boot.err;
    device.install("exitwith");
    const pid_t server = server_pid(device);
    UniqueFd bystander = introduced(device);
    ASSERT_TRUE(bystander);
    auto bystander_served = [&] {
        auto opened = ask(bystander.get(), RegOpenKeyRequest{0x80000002u, u"Software"});
        return opened && opened->error == 0;
    };
    auto settled_threads = [&] {
        size_t last = threads_of(server);
        auto still = std::chrono::steady_clock::now(), deadline = still + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline && std::chrono::steady_clock::now() - still < std::chrono::milliseconds(300)) {
            struct timespec pause = {0, 20'000'000};
            nanosleep(&pause, nullptr);
            if (size_t now = threads_of(server); now != last) last = now, still = std::chrono::steady_clock::now();
        }
        return last;
    };
    const size_t threads_before = settled_threads();
    const std::string announce = hello() + header(kMaxPayload, static_cast<uint16_t>(RequestType::RegImport));
    std::string comm;
    std::getline(std::ifstream("/proc/self/comm"), comm);
    const std::string limit_line = "process " + std::to_string(::getpid()) + " (" + comm + ") already holds " +
                                   std::to_string(kMaxConnections) + " connections to the device, its limit";

    struct Case {
        const char *what;
        int clients;             // connections the crowd opens
        std::string sent;        // what each sends, then nothing more
        bool server_drops;       // the server ends the crowd's connections itself (else the test closes them)
        const char *fault;       // set while the crowd is there
        const char *logged;      // the server's log line about the crowd, once per client
        std::string refused;     // what one more connection is told; empty: it is served
        bool tool_refused;       // the device's tool is refused too
    } cases[] = {
        {"idle clients", kCrowd, hello(), false, nullptr, nullptr, "", false},
        {"clients that never say Hello", kCrowd, "", true, nullptr, "(not introduced): did not say Hello within 3000 ms; dropped",
         "", false},
        {"16 MiB announced, nothing sent", kCrowd, announce, true, nullptr, "frame not completed within 1500 ms", "", false},
        {"a header cut short", 4, std::string(3, '\0'), true, nullptr, "frame not completed within 1500 ms", "", false},
        {"one over the process's bound", kMaxConnections - 1, hello(), false, nullptr, nullptr, limit_line, false},
        {"no thread for a connection", 0, "", false, "server.thread", nullptr,
         "the server cannot start a thread for it: fault server.thread is set: Resource temporarily unavailable", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const long rss_before = resident_kib(server);
        const size_t logged_before = c.logged ? count_of(device.log(), c.logged) : 0;
        std::vector<UniqueFd> crowd;
        for (int i = 0; i < c.clients; ++i) {
            crowd.push_back(connect_unix(socket_path(device.root())));
            ASSERT_TRUE(crowd.back());
            if (!c.sent.empty()) {
                ASSERT_EQ(::send(crowd.back().get(), c.sent.data(), c.sent.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.sent.size()));
            }
        }
        // every connection of the crowd has its thread (those the server drops may be gone already)
        if (!c.server_drops) {
            EXPECT_TRUE(wait_until([&] { return threads_of(server) >= threads_before + static_cast<size_t>(c.clients); }))
                << threads_of(server) << " threads, " << threads_before << " before";
        }
        EXPECT_TRUE(bystander_served()) << "the client connected before the crowd is not served";
        if (kResidentMemoryTells) {
            // what a header announced is not held: 8 bytes must not cost 16 MiB
            EXPECT_LT(resident_kib(server) - rss_before, 4 * 1024 + c.clients * 256)
                << "resident memory " << resident_kib(server) << " KiB, before " << rss_before << " KiB";
        }
        if (c.fault) {
            ASSERT_EQ(device.cedev({"fault", "set", c.fault}).exit_code, 0);
        }
        if (!c.refused.empty()) {
            std::string told;
            EXPECT_FALSE(introduced(device, &told)) << "one connection too many was served";
            EXPECT_EQ(told, c.refused);
            CommandResult ps = device.cedev({"ps"});
            if (c.tool_refused) {
                EXPECT_EQ(ps.exit_code, 1);
                EXPECT_EQ(ps.err, "cedev: the device server refused the connection: " + c.refused + "\n");
            } else {
                EXPECT_EQ(ps.exit_code, 0) << "the device's tool is locked out: " << ps.err;
            }
            EXPECT_TRUE(wait_until([&] { return device.log().find("connection refused: " + c.refused) != std::string::npos; }))
                << device.log();
            EXPECT_TRUE(bystander_served()) << "the client connected before the refusal is not served";
        }
        if (c.fault) {
            // a process the server has no thread to watch is ended and its start fails
            auto started = ask(bystander.get(), CreateProcessRequest{u"\\Windows\\exitwith.exe", u"0"});
            ASSERT_TRUE(started);
            EXPECT_EQ(started->error, 8u) << "ERROR_NOT_ENOUGH_MEMORY";
            EXPECT_TRUE(wait_until([&] { return device.log().find("cannot start a thread to watch process") != std::string::npos; }));
            auto cleared = ask(bystander.get(), FaultRequest{2, u"server.thread"});
            ASSERT_TRUE(cleared);
            EXPECT_EQ(cleared->error, 0u);
        }
        if (c.server_drops) {
            EXPECT_TRUE(wait_until([&] { return count_of(device.log(), c.logged) >= logged_before + c.clients; }))
                << "expected " << c.clients << " more lines '" << c.logged << "', log:\n" << device.log();
        }
        crowd.clear();
        EXPECT_EQ(settled_threads(), threads_before) << "the crowd's threads did not all end";
        EXPECT_TRUE(bystander_served());
        CommandResult ps = device.cedev({"ps"});
        EXPECT_EQ(ps.exit_code, 0) << ps.err;
    }
}

constexpr uint32_t kInvalidParameter = 87, kNoMoreUserHandles = 1158;

WindowState window_state(std::u16string title, uint32_t parent = 0, uint32_t owner = 0) {
    WindowState s;
    s.parent = parent;
    s.owner = owner;
    s.class_name = u"Attack";
    s.text = std::move(title);
    s.style = parent ? 0x50000000u : 0x10000000u;  // WS_CHILD | WS_VISIBLE, or WS_VISIBLE
    s.rect = s.client = {10, 10, 210, 110};
    s.visible = 1;
    return s;
}

// The error of a CreateWindow, its handle in *hwnd; ~0u when the server did not answer.
uint32_t create_window(int fd, const WindowState &state, uint32_t *hwnd = nullptr) {
    auto made = ask(fd, CreateWindowRequest{state});
    if (hwnd) *hwnd = made ? made->hwnd : 0;
    return made ? made->error : ~0u;
}

uint32_t set_owner(int fd, uint32_t hwnd, uint32_t owner) {
    WindowState state = window_state(u"owned");
    state.owner = owner;
    auto set = ask(fd, SetWindowStateRequest{hwnd, state, 1});
    return set ? set->error : ~0u;
}

// What a client does with window requests cannot end the server or leave it holding what the client
// made: cycles of owners are refused, trees and quotas are bounded, texts are kept to a bound, and a
// tool's windows go with its connection. Each row attacks a device of its own on a tool connection,
// checks what it was answered, and closes it; the server then still runs and lists no windows.
TEST(ServerRobustness, WindowAttacksAreRefusedAndTheServerGoesOn) {
    struct Case {
        const char *what;
        std::function<void(int fd)> attack;
    } cases[] = {
        {"a window owning itself by its predictable handle, shown",
         [](int fd) {
             uint32_t first = 0;
             ASSERT_EQ(create_window(fd, window_state(u"first"), &first), 0u);
             EXPECT_EQ(create_window(fd, window_state(u"self-owned", 0, first + 2)), kInvalidParameter)
                 << "a window owning itself is refused with ERROR_INVALID_PARAMETER";
             uint32_t next = 0;
             EXPECT_EQ(create_window(fd, window_state(u"next"), &next), 0u);
             EXPECT_EQ(next, first + 2) << "the refused window took no handle";
         }},
        {"two windows owning each other, then SetForeground",
         [](int fd) {
             uint32_t a = 0, b = 0;
             ASSERT_EQ(create_window(fd, window_state(u"a"), &a), 0u);
             ASSERT_EQ(create_window(fd, window_state(u"b"), &b), 0u);
             EXPECT_EQ(set_owner(fd, b, a), 0u) << "b owned by a";
             EXPECT_EQ(set_owner(fd, a, b), kInvalidParameter) << "a owned by b, which it owns";
             EXPECT_EQ(set_owner(fd, a, a), kInvalidParameter) << "a owned by itself";
             auto front = ask(fd, SetForegroundRequest{a});
             ASSERT_TRUE(front) << "SetForeground got no answer";
             EXPECT_EQ(front->error, 0u);
         }},
        {"60,000 nested child windows, then ListWindows",
         [](int fd) {
             uint32_t parent = 0;
             ASSERT_EQ(create_window(fd, window_state(u"root"), &parent), 0u);
             int made = 0;
             uint32_t error = 0;
             while (made < 60'000 && (error = create_window(fd, window_state(u"nested", parent), &parent)) == 0) ++made;
             EXPECT_EQ(made, 50) << "children nested below one window before the refusal";
             EXPECT_EQ(error, kInvalidParameter);
             auto listed = ask(fd, ListWindowsRequest{});
             ASSERT_TRUE(listed) << "ListWindows got no answer";
             ASSERT_EQ(listed->windows.size(), 51u);
             EXPECT_EQ(listed->windows.back().depth, 50u);
         }},
        {"300 windows with 16 KiB titles, then the connection closes",
         [](int fd) {
             const std::u16string title(8192, u'T');
             for (int i = 0; i < 300; ++i) ASSERT_EQ(create_window(fd, window_state(title)), 0u) << "window " << i;
             auto listed = ask(fd, ListWindowsRequest{});
             ASSERT_TRUE(listed) << "ListWindows got no answer";
             ASSERT_EQ(listed->windows.size(), 300u);
             EXPECT_EQ(listed->windows.front().state.text.size(), 1024u) << "the server keeps 1024 units of a title";
         }},
        {"10,001 windows of one tool",
         [](int fd) {
             uint32_t top = 0;
             ASSERT_EQ(create_window(fd, window_state(u"top"), &top), 0u);
             for (int i = 1; i < 10'000; ++i) ASSERT_EQ(create_window(fd, window_state(u"", top)), 0u) << "window " << i;
             EXPECT_EQ(create_window(fd, window_state(u"", top)), kNoMoreUserHandles)
                 << "the 10,001st window is refused with ERROR_NO_MORE_USER_HANDLES";
         }},
        {"a class name of 257 units",
         [](int fd) {
             WindowState state = window_state(u"long class");
             state.class_name = std::u16string(257, u'C');
             EXPECT_EQ(create_window(fd, state), kInvalidParameter);
             state.class_name.pop_back();
             EXPECT_EQ(create_window(fd, state), 0u);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Device device;
        const pid_t server = server_pid(device);
        {
            UniqueFd fd = introduced(device);
            ASSERT_TRUE(fd);
            c.attack(fd.get());
        }
        if (::kill(server, 0) != 0) {
            ADD_FAILURE() << "the server is gone";
            continue;
        }
        CommandResult windows;
        EXPECT_TRUE(wait_until([&] {
            windows = device.cedev({"windows"});
            return windows.exit_code != 0 || windows.out == "no windows\n";
        })) << "expected the tool's windows to go with its connection, cedev windows:\n" << windows.out.substr(0, 2000);
        EXPECT_EQ(windows.exit_code, 0) << windows.err;
    }
}

// The server's peak resident memory (VmHWM) in KiB since reset_peak; -1 when it cannot be read.
long peak_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    return -1;
}
void reset_peak(pid_t pid) { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kStalled = 24;
#else
constexpr int kStalled = 256;
#endif

// A pointer driver's reports of any size keep the pointer on the screen: a relative move as large as a
// report can carry stops at the edge it heads for, either way, as does an absolute one past 65535.
TEST(ServerRobustness, PointerReportsOfAnySizeStayOnTheScreen) {
    constexpr uint32_t kMove = 0x0001, kAbsolute = 0x8000;  // MOUSEEVENTF_MOVE, MOUSEEVENTF_ABSOLUTE
    Device device;
    UniqueFd fd = introduced(device);
    ASSERT_TRUE(fd);
    auto screen = ask(fd.get(), ScreenInfoRequest{});
    ASSERT_TRUE(screen);
    const uint32_t right = screen->width - 1, bottom = screen->height - 1;
    struct Case {
        const char *what;
        uint32_t flags, dx, dy;
        uint32_t x, y;
    } cases[] = {
        {"the largest relative move right and down", kMove, 0x7FFFFFFF, 0x7FFFFFFF, right, bottom},
        {"the largest relative move left and up", kMove, 0x80000000, 0x80000000, 0, 0},
        {"an absolute move past 65535", kMove | kAbsolute, 0xFFFFFFFF, 0xFFFFFFFF, right, bottom},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(ask(fd.get(), PointerInputRequest{c.flags, c.dx, c.dy})) << c.what;
        auto pointer = ask(fd.get(), GetPointerRequest{});
        ASSERT_TRUE(pointer) << c.what;
        EXPECT_EQ(pointer->x, c.x) << c.what << ": x";
        EXPECT_EQ(pointer->y, c.y) << c.what << ": y";
    }
}

// Clients that ask for the largest replies and never read them, and lists whose count lies about
// their items: the server's memory stays bounded (the replies it holds for readers that do not read
// within the device's 256 MiB of reply memory, 1 GiB in all at 256 stalled clients), each stalled
// client is dropped once its time to read has passed (3 s here), and a bystander is served meanwhile.
TEST(ServerRobustness, ClientsThatNeverReadHoldBoundedMemory) {
    Device device(false);
    std::ofstream(device.root() / "device.conf")
        << "screen=800x480\npanel=default\nmax_connections=" << kStalled + 16
        << "\nmax_connections_per_process=" << kStalled + 16 << "\nframe_time_limit_ms=3000\n";
    CommandResult boot = device.cedev({"boot"});
    ASSERT_EQ(boot.exit_code, 0) << boot.err;
    const pid_t server = server_pid(device);
    UniqueFd bystander = introduced(device);
    ASSERT_TRUE(bystander);
    // a hive near its bound: two values of 1 MiB, exported as some 6.6 MB of text
    auto created = ask(bystander.get(), RegCreateKeyRequest{0x80000002u, u"Software\\Big"});
    ASSERT_TRUE(created && created->error == 0);
    for (const char16_t *name : {u"a", u"b"}) {
        auto set = ask(bystander.get(), RegSetValueRequest{0x80000002u, u"Software\\Big", name, 3, Bytes(1 << 20, 0x5a)});
        ASSERT_TRUE(set && set->error == 0) << "cannot fill the hive";
    }
    auto exported = ask(bystander.get(), RegExportRequest{0, u""});
    ASSERT_TRUE(exported && exported->error == 0);
    const size_t export_bytes = exported->text.size();

    std::string lying_glyphs = encode(GlyphsRequest{16, 0, 0, {}});
    lying_glyphs.resize(lying_glyphs.size() - 4);
    const uint32_t rest = kMaxPayload - static_cast<uint32_t>(lying_glyphs.size()) - 4;
    lying_glyphs += std::string(reinterpret_cast<const char *>(&rest), 4) + std::string(rest, '\x41');

    struct Case {
        const char *what;
        int clients;
        std::string request;  // sent after a Hello, the reply never read
        // once for each client, when it is dropped (or the other one: on a slow machine a 16 MiB
        // frame among eight may not all arrive within the frame's time)
        std::string logged;
        std::string or_logged;
        long peak_mib;          // the server's resident memory grows less than this at its peak
    } cases[] = {
        {"exports of the hive", kStalled, frame(RequestType::RegExport, encode(RegExportRequest{0, u""})),
         "did not read its reply to its RegExport", "no room for its reply to its RegExport", 1024},
        {"the largest glyphs", kStalled, frame(RequestType::Glyphs, encode(GlyphsRequest{kMaxGlyphPpem, 1, 0, {0x9F8D}})),
         "did not read its reply to its Glyphs", "no room for its reply to its Glyphs", 1024},
        {"16 MiB Glyphs frames with a code point per byte", 8, frame(RequestType::Glyphs, lying_glyphs),
         "malformed request (type " + std::to_string(static_cast<int>(RequestType::Glyphs)) + ", Glyphs",
         "frame not completed within", 320},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string log_before = device.log();
        auto dropped_in = [&](const std::string &log) {
            return count_of(log, c.logged) + (c.or_logged.empty() ? 0 : count_of(log, c.or_logged));
        };
        const size_t dropped_before = dropped_in(log_before);
        reset_peak(server);
        const long base_kib = resident_kib(server);
        std::vector<UniqueFd> crowd;
        const std::string sent = hello() + c.request;
        for (int i = 0; i < c.clients; ++i) {
            crowd.push_back(connect_unix(socket_path(device.root())));
            ASSERT_TRUE(crowd.back());
        }
        // sent from threads of their own, as each blocks until the server has read its frame
        std::vector<std::thread> senders;
        for (UniqueFd &fd : crowd)
            senders.emplace_back([&sent, fd = fd.get()] { (void)::send(fd, sent.data(), sent.size(), MSG_NOSIGNAL); });
        for (std::thread &t : senders) t.join();
        auto opened = ask(bystander.get(), RegOpenKeyRequest{0x80000002u, u"Software\\Big"});
        EXPECT_TRUE(opened && opened->error == 0) << "the bystander is not served";
        auto dropped = [&] { return dropped_in(device.log()) - dropped_before; };
        EXPECT_TRUE(wait_until([&] { return dropped() >= static_cast<size_t>(c.clients); }, std::chrono::seconds(300)))
            << dropped() << " of " << c.clients << " clients dropped, log:\n" << device.log().substr(log_before.size());
        const long peak = peak_kib(server);
        std::printf("[   INFO   ] %s: %d clients, peak resident memory %ld MiB, %ld MiB before (an export is %zu bytes)\n",
                    c.what, c.clients, peak / 1024, base_kib / 1024, export_bytes);
        if (kResidentMemoryTells) {
            EXPECT_LT(peak - base_kib, c.peak_mib * 1024)
                << "peak resident memory " << peak << " KiB, " << base_kib << " KiB before";
        }
        crowd.clear();
        auto again = ask(bystander.get(), RegExportRequest{0, u""});
        EXPECT_TRUE(again && again->error == 0 && again->text.size() == export_bytes) << "the bystander's export";
    }
}

// Under a thread limit the server cannot start a thread for every connection: those it cannot
// serve are refused with the reason, and the others go on. RLIMIT_NPROC does not hold for root.
TEST(ServerRobustness, ThreadLimitRefusesConnectionsAndTheServerGoesOn) {
    if (::geteuid() == 0) GTEST_SKIP() << "RLIMIT_NPROC does not apply to root (the server.thread fault row covers it)";
    Device device;
    const pid_t server = server_pid(device);
    UniqueFd bystander = introduced(device);
    ASSERT_TRUE(bystander);
    // the user's processes and threads now, and room for a few more
    size_t tasks = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        struct stat st {};
        if (::stat(it->path().c_str(), &st) == 0 && st.st_uid == ::geteuid() && std::isdigit(it->path().filename().string()[0]))
            tasks += threads_of(static_cast<pid_t>(std::stol(it->path().filename().string())));
    }
    rlimit before{};
    ASSERT_EQ(::prlimit(server, RLIMIT_NPROC, nullptr, &before), 0);
    rlimit limit{tasks + 8, before.rlim_max};  // the soft limit only, so that it can be put back
    ASSERT_EQ(::prlimit(server, RLIMIT_NPROC, &limit, nullptr), 0);
    std::vector<UniqueFd> crowd;
    for (int i = 0; i < 40; ++i) crowd.push_back(connect_unix(socket_path(device.root())));
    EXPECT_TRUE(wait_until([&] { return device.log().find("cannot start a thread for it") != std::string::npos; }))
        << device.log();
    auto opened = ask(bystander.get(), RegOpenKeyRequest{0x80000002u, u"Software"});
    EXPECT_TRUE(opened && opened->error == 0) << "the bystander is not served";
    crowd.clear();
    ASSERT_EQ(::prlimit(server, RLIMIT_NPROC, &before, nullptr), 0);
    EXPECT_EQ(device.cedev({"ps"}).exit_code, 0);
}

// Processes that introduce themselves under the name, each ending once its connection closes: forked
// children that make only system calls, the frame encoded before the fork, one at a time so that one
// name at a time is on its way.
void introduce_and_end(const Device &device, int count, const std::u16string &name) {
    const std::string frame_bytes = frame(RequestType::Hello, encode(HelloRequest{name, 0}));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socket_path(device.root()).string();
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    for (int i = 0; i < count; ++i) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) ::_exit(2);
            for (size_t sent = 0; sent < frame_bytes.size();) {
                ssize_t n = ::send(fd, frame_bytes.data() + sent, frame_bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) ::_exit(3);
                sent += static_cast<size_t>(n);
            }
            char reply[64];
            ::_exit(::recv(fd, reply, sizeof reply, 0) > 0 ? 0 : 4);  // answered, or refused
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2 && WEXITSTATUS(status) != 3)
            << "a child could not send its Hello: " << status;
    }
}

// The ended processes the device lists: the latest this many.
constexpr size_t kEndedListed = 256;

// Clients that fill what the server keeps for them: its driver log, its process list. Each row ends
// with the server's memory grown by less than the store's bound and the allocator's slack, and
// `cedev log` and `cedev ps` answering, with what they hold and how much they let go.
TEST(ServerRobustness, HeavyClientsLeaveTheServersStoresBounded) {
    Device device;
    activate_driver(device);
    const pid_t server = server_pid(device);
    UniqueFd tool = introduced(device);
    ASSERT_TRUE(tool);
    // requests of the size in and out on a handle of NRV1:, then its Close
    auto drive = [&](int requests, uint32_t size) {
        auto opened = ask(tool.get(), OpenDeviceRequest{u"NRV1:", 0xC0000000u, 0});
        ASSERT_TRUE(opened && opened->error == 0) << "NRV1: does not open";
        const Bytes in(size, 0x5a), out(size, 0);
        for (int i = 0; i < requests; ++i)
            ASSERT_TRUE(ask(tool.get(), DeviceIoControlRequest{opened->open_id, 0xF2850, in, out})) << "request " << i;
        ASSERT_TRUE(ask(tool.get(), CloseDeviceRequest{opened->open_id}));
    };
    struct Case {
        const char *what;
        std::function<void()> attack;
        std::function<void()> check;  // what the lists say afterwards
    } cases[] = {
        {"1,500 driver requests of 64 KiB in and out",
         [&] { drive(1500, kMaxIoBuffer); },
         [&] {
             const nlohmann::json records = device.driver_log();
             ASSERT_TRUE(records.is_array() && records.size() > 1) << records.dump().substr(0, 200);
             const nlohmann::json &last = records[records.size() - 2];  // the Close follows it
             std::string first_bytes;
             for (uint32_t i = 0; i < kLogPreviewBytes; ++i) first_bytes += "5a";
             EXPECT_EQ(last["entry"], "IOControl");
             EXPECT_EQ(last["in"], first_bytes) << "the request's first bytes";
             EXPECT_EQ(last["in_size"], kMaxIoBuffer);
             EXPECT_EQ(last["out_size"], kMaxIoBuffer);
             EXPECT_EQ(last["out"].get<std::string>().size(), 2 * kLogPreviewBytes);
         }},
        {"30,000 driver requests, more than the log keeps",
         [&] { drive(30000, 8); },
         [&] {
             CommandResult log = device.cedev({"log"});
             ASSERT_EQ(log.exit_code, 0) << log.err;
             EXPECT_TRUE(std::regex_search(log.out, std::regex(R"(^\(\d+ earlier requests dropped to keep the log within its bound\)\n)")))
                 << log.out.substr(0, 200);
             const nlohmann::json document = device.json({"log"});
             const nlohmann::json records = document.value("records", nlohmann::json());
             ASSERT_TRUE(records.is_array() && records.size() > 1) << document.dump().substr(0, 200);
             EXPECT_GT(document.value("dropped", 0), 0) << "the requests let go, counted";
             EXPECT_EQ(records[records.size() - 1]["entry"], "Close") << "the latest requests are kept";
         }},
        {"40 ended processes that introduced themselves with 1 MiB names",
         [&] { introduce_and_end(device, 40, std::u16string(size_t{1} << 20, u'n')); },
         [&] {
             nlohmann::json ps;
             size_t named = 0;
             // each listed under its name cut to MAX_PATH characters (none listed where the Hello is refused)
             EXPECT_TRUE(wait_until([&] {
                 ps = device.processes();
                 named = 0;
                 for (const nlohmann::json &process : ps) named += process["program"] == std::string(260, 'n');
                 return named == 40;
             }, std::chrono::seconds(5)) || named == 0)
                 << named << " processes listed with their name cut";
             ASSERT_TRUE(ps.is_array()) << "cedev ps did not answer";
             for (const nlohmann::json &process : ps)
                 EXPECT_LE(process["program"].get<std::string>().size(), 260u) << "a name longer than MAX_PATH is kept";
         }},
        {"300 processes ended, more than the list keeps",
         [&] { introduce_and_end(device, 300, u"short.exe"); },
         [&] {
             const std::regex forgotten(R"(\((\d+) earlier ended processes no longer listed: the device keeps the latest ended ones\)\n)");
             std::smatch said;
             size_t ended = 0;
             std::string text;
             EXPECT_TRUE(wait_until([&] {
                 ended = 0;
                 for (const nlohmann::json &process : device.processes()) ended += process["running"] == false;
                 text = device.cedev({"ps"}).out;
                 return ended == kEndedListed && std::regex_search(text, said, forgotten);
             })) << ended << " ended processes listed, " << kEndedListed << " expected; cedev ps says:\n"
                 << text.substr(0, 300);
             if (!said.empty()) {
                 EXPECT_GE(std::stoul(said[1]), 300u - kEndedListed);
             }
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const long rss_before = resident_kib(server);
        c.attack();
        if (kResidentMemoryTells) {
            // the log's budget is 4 MiB, the process list's names at most 260 characters each
            EXPECT_LT(resident_kib(server) - rss_before, 12 * 1024)
                << "resident memory " << resident_kib(server) << " KiB, before " << rss_before << " KiB";
        }
        c.check();
        for (const char *command : {"log", "ps"}) {
            CommandResult r = device.cedev({command});
            EXPECT_EQ(r.exit_code, 0) << "cedev " << command << " got no answer: " << r.err;
        }
    }
}

}  // namespace
}  // namespace ce::test
