// The protocol's records: what is encoded decodes to the same, and damaged payloads are refused.
#include <gtest/gtest.h>

#include "kernel/text.h"
#include "server/protocol.h"

namespace ce::protocol {
namespace {

TEST(Codec, RecordsRoundTrip) {
    RegSetValueRequest set{0x80000002u, u"Drivers\\HID", u"设置", 1, {0x4e, 0, 0x52, 0, 0, 0}};
    RegSetValueRequest set_back;
    ASSERT_TRUE(decode(encode(set), set_back));
    EXPECT_EQ(set_back.root, set.root);
    EXPECT_EQ(utf16_to_utf8(set_back.path), "Drivers\\HID");
    EXPECT_EQ(utf16_to_utf8(set_back.name), "设置");
    EXPECT_EQ(set_back.data, set.data);

    ListProcessesReply list{{{7, u"\\Windows\\a.exe", 1, 0, 12}, {9, u"b", 0, 3, 40}}, 99};
    ListProcessesReply list_back;
    ASSERT_TRUE(decode(encode(list), list_back));
    ASSERT_EQ(list_back.processes.size(), 2u);
    EXPECT_EQ(list_back.processes[1].pid, 9u);
    EXPECT_EQ(list_back.processes[1].exit_code, 3u);
    EXPECT_EQ(utf16_to_utf8(list_back.processes[0].program), "\\Windows\\a.exe");
    EXPECT_EQ(list_back.uptime_ms, 99u);
}

TEST(Codec, DamagedPayloadsAreRefused) {
    std::string good = encode(RegQueryValueRequest{0x80000002u, u"Key", u"Value"});
    struct Case {
        const char *what;
        std::string payload;
    } cases[] = {
        {"empty", ""},
        {"cut in the middle", good.substr(0, good.size() / 2)},
        {"one byte short", good.substr(0, good.size() - 1)},
        {"one byte too many", good + "x"},
        {"text longer than the payload", std::string("\x02\x00\x00\x80\xff\xff\xff\x7f", 8)},
    };
    for (const Case &c : cases) {
        RegQueryValueRequest query;
        EXPECT_FALSE(decode(c.payload, query)) << c.what << ": expected refusal";
    }
    // a list claiming more records than bytes follow must not allocate them
    ListProcessesReply list;
    EXPECT_FALSE(decode(std::string("\xff\xff\xff\x0f", 4) + std::string(8, '\0'), list));
}

TEST(Codec, EveryRequestHasAName) {
    for (uint16_t type = 0; type < static_cast<uint16_t>(RequestType::Count); ++type)
        EXPECT_STRNE(request_name(type), "unknown") << "type " << type;
    EXPECT_STREQ(request_name(static_cast<uint16_t>(RequestType::Count)), "unknown");
    EXPECT_STREQ(request_name(static_cast<uint16_t>(RequestType::RegQueryValue)), "RegQueryValue");
}

}  // namespace
}  // namespace ce::protocol
