// A stream of request frames from one client, served on a socket by a server started once in this
// process on a temporary device root. Afterwards a second client, connected all along, must still
// be answered: whatever one client sends, the others notice nothing.
//
// Four requests are tamed so that one input cannot stall the run or end the device: Halt is left
// out, the waits of WaitProcess and Touch are cut to a few milliseconds, and Glyphs asks for small
// ems only (a glyph of the largest takes many milliseconds to render under the sanitizers). Between inputs the
// registry, the faults, the client's windows and the device's files go back to how they started.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "fuzz_check.h"
#include "fuzz_socket.h"
#include "kernel/text.h"
#include "protocol/protocol.h"
#include "protocol/socket.h"
#include "registry/hive.h"
#include "registry/journal.h"
#include "server/client.h"
#include "server/server.h"

namespace {

namespace fs = std::filesystem;
using namespace ce::protocol;

constexpr std::string_view kRegistry = R"(REGEDIT4

[HKEY_LOCAL_MACHINE\Drivers\BuiltIn]

[HKEY_LOCAL_MACHINE\Ident]
"Name"="NRVDEVICE"
)";
constexpr uint32_t kLongestWaitMs = 5;
constexpr uint32_t kLargestGlyphPpem = 64;
// An unanswered request is a hung server, not a slow one.
constexpr int kAnswerTimeoutMs = 10000;
// The whole stream is written before the server reads it, so it must fit the socket's buffer.
constexpr size_t kMaxStream = 128 * 1024;

std::string frame(uint16_t type, std::string_view payload) {
    FrameHeader header{static_cast<uint32_t>(payload.size()), type, 0};
    return std::string(reinterpret_cast<const char *>(&header), sizeof header).append(payload);
}

template <class Request> std::string frame(const Request &request) {
    return frame(static_cast<uint16_t>(Request::type), encode(request));
}

// The input's frames as they would reach the server, tamed as said above; a cut-off frame at the
// end is passed on as it is.
std::string tame(std::string_view input) {
    std::string out;
    while (input.size() >= sizeof(FrameHeader)) {
        FrameHeader header;
        std::memcpy(&header, input.data(), sizeof header);
        if (header.size > input.size() - sizeof header) break;
        std::string_view payload = input.substr(sizeof header, header.size);
        std::string_view whole = input.substr(0, sizeof header + header.size);
        input.remove_prefix(whole.size());
        switch (static_cast<RequestType>(header.type)) {
        case RequestType::Halt: continue;
        case RequestType::WaitProcess: {
            WaitProcessRequest request;
            if (decode(payload, request)) {
                request.timeout_ms = std::min(request.timeout_ms, kLongestWaitMs);
                out += frame(request);
                continue;
            }
            break;
        }
        case RequestType::Touch: {
            TouchRequest request;
            if (decode(payload, request)) {
                request.hold_ms = std::min(request.hold_ms, kLongestWaitMs);
                out += frame(request);
                continue;
            }
            break;
        }
        case RequestType::Glyphs: {
            GlyphsRequest request;
            if (decode(payload, request)) {
                request.ppem = std::min(request.ppem, kLargestGlyphPpem);
                out += frame(request);
                continue;
            }
            break;
        }
        default: break;
        }
        out += whole;
    }
    return out.append(input);
}

// The device root, removed when the fuzzer exits.
fs::path g_root;

bool wait_readable(int fd) { return fuzz::wait_readable(fd, kAnswerTimeoutMs); }

void send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) fuzz::fail("request stream", "written whole", std::to_string(bytes.size()) + " bytes left");
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
}

bool write_text(const fs::path &file, std::string_view text) {
    std::ofstream out(file, std::ios::binary);
    return static_cast<bool>(out.write(text.data(), static_cast<std::streamsize>(text.size())));
}

class Harness {
public:
    Harness() {
        std::string name = (fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) /
                           "ce-fuzz-server-XXXXXX";
        if (!::mkdtemp(name.data())) fuzz::fail("temporary device root", "created", name);
        root_ = name;
        g_root = root_;
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(g_root, ec);
        });
        reset_files();
        if (!write_text(root_ / "registry.reg", kRegistry)) fuzz::fail("device registry", "written", "failed");
        server_ = std::make_unique<ce::server::Server>(root_);
        std::string error;
        bool running = false;
        if (!server_->start(&error, &running)) fuzz::fail("server start", "started", error);
        reset_registry();
        std::thread([this] { server_->run(); }).detach();
        bystander_ = connect_unix(socket_path(root_));
        if (!bystander_) fuzz::fail("second client", "connected", "refused");
        ask(HelloRequest{u"bystander", 1});
        screen_ = ask(ScreenInfoRequest{});
    }

    void run(std::string_view input) {
        std::string stream = tame(input.substr(0, kMaxStream));
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) fuzz::fail("socketpair", "made", "failed");
        UniqueFd client(ends[0]);
        UniqueFd served(ends[1]);
        send_all(client.get(), stream);
        ::shutdown(client.get(), SHUT_WR);
        // replies and events are read and dropped so that the server never waits on this client
        std::thread drain([fd = client.get()] {
            char sink[65536];
            for (;;) {
                ssize_t got = ::read(fd, sink, sizeof sink);
                if (got == 0 || (got < 0 && errno != EINTR)) break;
            }
        });
        ce::server::serve_client(*server_, std::move(served), false);
        drain.join();

        server_->faults().clear_all();
        server_->windows().remove_process(static_cast<uint32_t>(::getpid()));
        reset_registry();
        reset_files();
        check_bystander();
    }

private:
    void reset_files() {
        std::error_code ec;
        fs::remove_all(root_ / "fs", ec);
        fs::create_directories(root_ / "fs" / "Windows");
    }

    void reset_registry() {
        server_->registry().change([](ce::registry::Store &store) {
            store = ce::registry::Store();
            auto error = ce::registry::import_reg(store, kRegistry);
            if (error) fuzz::fail("device registry", "imported", error->reason);
            return ce::server::ChangeResult{0, ce::registry::Edit::replace(std::string(kRegistry))};
        });
    }

    template <class Request> typename Request::Reply ask(const Request &request) {
        std::string out = encode(request);
        if (!send_frame(bystander_.get(), static_cast<uint16_t>(Request::type), out))
            fuzz::fail(std::string("second client's ") + request_name(static_cast<uint16_t>(Request::type)),
                       "sent", "the server closed the connection");
        if (!wait_readable(bystander_.get()))
            fuzz::fail(std::string("second client's ") + request_name(static_cast<uint16_t>(Request::type)),
                       "answered within " + std::to_string(kAnswerTimeoutMs) + " ms", "no answer");
        Frame reply;
        RecvResult received = recv_frame(bystander_.get(), reply);
        typename Request::Reply decoded;
        if (received != RecvResult::Ok || reply.type != static_cast<uint16_t>(Request::type) ||
            !decode(reply.payload, decoded)) {
            fuzz::fail(std::string("second client's ") + request_name(static_cast<uint16_t>(Request::type)),
                       "its reply", describe(received) + std::string(", type ") + std::to_string(reply.type));
        }
        return decoded;
    }

    void check_bystander() {
        ScreenInfoReply screen = ask(ScreenInfoRequest{});
        if (screen.width != screen_.width || screen.height != screen_.height) {
            fuzz::fail("screen size", std::to_string(screen_.width) + "x" + std::to_string(screen_.height),
                       std::to_string(screen.width) + "x" + std::to_string(screen.height));
        }
        RegQueryValueReply name = ask(RegQueryValueRequest{static_cast<uint32_t>(ce::registry::Root::LocalMachine), u"Ident", u"Name"});
        std::u16string text(name.data.size() / 2, u'\0');
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<char16_t>(name.data[2 * i] | name.data[2 * i + 1] << 8);
        if (!text.empty() && text.back() == 0) text.pop_back();
        fuzz::expect_equal("device name read by the second client", "error 0: NRVDEVICE",
                           "error " + std::to_string(name.error) + ": " + ce::utf16_to_utf8(text));
    }

    fs::path root_;
    std::unique_ptr<ce::server::Server> server_;
    UniqueFd bystander_;
    ScreenInfoReply screen_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Never destroyed: the server's threads serve until the process exits.
    static Harness &harness = *new Harness();
    harness.run(std::string_view(reinterpret_cast<const char *>(data), size));
    return 0;
}
