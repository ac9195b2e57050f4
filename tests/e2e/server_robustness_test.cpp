// The server outlives any client: short, long, oversized, unknown or early requests, lengths that
// lie, descriptors beyond a frame's, and clients that vanish mid-request, are dropped and logged
// while other clients, the ones connected before included, go on.
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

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

std::string frame(RequestType type, const std::string &payload) {
    return header(static_cast<uint32_t>(payload.size()), static_cast<uint16_t>(type)) + payload;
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
         "malformed request (type 7, RegOpenKey, 25 bytes)"},
        {"text longer than its payload", hello() + frame(RequestType::RegOpenKey, open_key.substr(0, 4) + "\xff\xff\xff\x7f"),
         "malformed request (type 7, RegOpenKey, 8 bytes)"},
        {"list count beyond its payload", hello() + frame(RequestType::RegImport, std::string("\xff\xff\xff\xff")),
         "malformed request (type 14, RegImport, 4 bytes)"},
        {"more descriptors than a frame carries", hello() + frame(RequestType::ListProcesses, ""),
         "more descriptors than a frame carries", 8},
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
}

}  // namespace
}  // namespace ce::test
