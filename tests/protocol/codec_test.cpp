// The protocol's records: what is encoded decodes to the same, and damaged payloads are refused.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "kernel/text.h"
#include "protocol/protocol.h"

// The largest single allocation made while g_tracking is set, for the list counts' test below.
static std::atomic<size_t> g_largest{0};
static std::atomic<bool> g_tracking{false};

void *operator new(size_t size) {
    if (g_tracking && size > g_largest) g_largest = size;
    if (void *p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// GCC takes the free() below for one of memory from the C++ allocator, which this new replaces
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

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

std::string u32(uint32_t v) { return std::string(reinterpret_cast<const char *>(&v), 4); }

// The largest single allocation made while decoding one payload.
template <class Record> size_t largest_allocation_decoding(const std::string &payload, bool *accepted) {
    Record record;
    g_largest = 0;
    g_tracking = true;
    *accepted = decode(payload, record);
    g_tracking = false;
    return g_largest;
}

// A list's count is checked against the bytes its items need, not the bytes left: a Glyphs
// request whose count of code points equals its bytes would otherwise allocate four times its
// frame before failing, and a list of records several times more.
TEST(Codec, ListCountsAreCheckedAgainstTheirItemsSize) {
    constexpr size_t kRest = 1 << 20;
    const std::string glyphs_head = u32(16) + u32(0) + u32(0);
    struct Case {
        const char *what;
        std::string payload;
        bool accepted;
        size_t (*decode_it)(const std::string &, bool *);
    } cases[] = {
        {"code points filling the rest", glyphs_head + u32(kRest / 4) + std::string(kRest, '\x41'), true,
         largest_allocation_decoding<GlyphsRequest>},
        {"as many code points as bytes", glyphs_head + u32(kRest) + std::string(kRest, '\x41'), false,
         largest_allocation_decoding<GlyphsRequest>},
        {"one code point more than fits", glyphs_head + u32(kRest / 4 + 1) + std::string(kRest, '\x41'), false,
         largest_allocation_decoding<GlyphsRequest>},
        {"a process record per byte", u32(kRest) + std::string(kRest, '\0'), false,
         largest_allocation_decoding<ListProcessesReply>},
        {"a glyph record per byte", u32(0) + u32(0) + std::string(24, '\0') + u32(kRest) + std::string(kRest, '\0'), false,
         largest_allocation_decoding<GlyphsReply>},
        {"a text per byte", u32(kRest) + std::string(kRest, '\0'), false, largest_allocation_decoding<HelloReply>},
        {"empty texts filling all but the screen's size", u32(kRest / 4) + std::string(kRest, '\0') + u32(800) + u32(480),
         true, largest_allocation_decoding<HelloReply>},
    };
    for (const Case &c : cases) {
        bool accepted = false;
        size_t largest = c.decode_it(c.payload, &accepted);
        EXPECT_EQ(accepted, c.accepted) << c.what << ": expected " << (c.accepted ? "accepted" : "refused");
        // what is accepted may take its items' size in memory; what is refused, no more than its frame
        size_t bound = c.accepted ? 8 * c.payload.size() : c.payload.size();
        EXPECT_LE(largest, bound) << c.what << ": its largest allocation, against " << c.payload.size()
                                  << " bytes of payload";
    }
}

TEST(Codec, EveryRequestHasAName) {
    for (uint16_t type = 0; type < static_cast<uint16_t>(RequestType::Count); ++type)
        EXPECT_STRNE(request_name(type), "unknown") << "type " << type;
    EXPECT_STREQ(request_name(static_cast<uint16_t>(RequestType::Count)), "unknown");
    EXPECT_STREQ(request_name(static_cast<uint16_t>(RequestType::RegQueryValue)), "RegQueryValue");
}

}  // namespace
}  // namespace ce::protocol
