// The server outlives any client: short, oversized, unknown or early requests, and clients that
// vanish mid-request, are dropped and logged while other clients go on.
#include <sys/socket.h>

#include <gtest/gtest.h>

#include "device_fixture.h"
#include "server/protocol.h"
#include "server/protocol_socket.h"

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

TEST(ServerRobustness, BadClientsAreDroppedAndOthersGoOn) {
    Device device;
    struct Case {
        const char *what;
        std::string bytes;
        const char *logged;
    } cases[] = {
        {"request before Hello", header(0, static_cast<uint16_t>(RequestType::ListProcesses)), "request before Hello"},
        {"unknown type", hello() + header(0, 999), "malformed request (type 999"},
        {"short payload", hello() + header(2, static_cast<uint16_t>(RequestType::RegOpenKey)) + "ab",
         "malformed request (type 7, RegOpenKey, 2 bytes)"},
        {"oversized frame", hello() + header(kMaxPayload + 1, static_cast<uint16_t>(RequestType::RegImport)),
         "frame larger than the limit"},
        {"gone mid-frame", hello() + header(100, static_cast<uint16_t>(RequestType::RegImport)) + "abc",
         "closed in the middle of a frame"},
    };
    for (const Case &c : cases) {
        UniqueFd fd = connect_unix(socket_path(device.root()));
        ASSERT_TRUE(fd) << c.what;
        ASSERT_EQ(::send(fd.get(), c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.bytes.size()));
        ::shutdown(fd.get(), SHUT_WR);
        EXPECT_TRUE(wait_until([&] { return device.log().find(c.logged) != std::string::npos; }))
            << c.what << ": expected the log to say '" << c.logged << "', log:\n" << device.log();
        CommandResult ps = device.cedev({"ps"});
        EXPECT_EQ(ps.exit_code, 0) << c.what << ": the server stopped answering: " << ps.err;
    }
}

}  // namespace
}  // namespace ce::test
