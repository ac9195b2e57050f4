// The device's glyphs: the server renders FreeType's own and refuses requests beyond its bounds; a
// program's engine asks for a glyph once, a whole string's in one request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gwes/gdi/freetype_engine.h"
#include "gwes/gdi/server_font_engine.h"
#include "server/glyph_service.h"
#include "winerror.h"

namespace ce {
namespace {

using gdi::GlyphStyle;
using protocol::GlyphsReply;
using protocol::GlyphsRequest;

// A program's engine talking to a glyph service over the wire's encoding, counting its requests.
struct Wire {
    // The service is opened on the given font file; a missing file does not throw here but shows
    // up in the service's replies, which WithoutTheFontNoEngine checks.
    explicit Wire(const std::filesystem::path &font) : service(font) {}

    // Each request is recorded before it is encoded, then the request and the reply each pass
    // through encode and decode, so the engine sees only what the wire could carry. A failed
    // decode returns nullopt, as a broken transport would. The lambda captures this, so the Wire
    // must outlive the engine.
    gdi::ServerFontEngine::Transport transport() {
        return [this](const GlyphsRequest &request) -> std::optional<GlyphsReply> {
            requests.push_back(request);
            GlyphsRequest received;
            if (!protocol::decode(protocol::encode(request), received)) return std::nullopt;
            GlyphsReply reply;
            if (!protocol::decode(protocol::encode(service.serve(received)), reply)) return std::nullopt;
            return reply;
        };
    }

    server::GlyphService service;
    std::vector<GlyphsRequest> requests;
};

// Opens the reference engine directly on the font. EXPECT_NE is used because ASSERT cannot be used
// in a function that returns a value; callers assert on the null.
std::shared_ptr<gdi::FreeTypeEngine> freetype() {
    std::string error;
    auto engine = gdi::FreeTypeEngine::open(gdi::kSystemFontFile, &error);
    EXPECT_NE(engine, nullptr) << error;
    return engine;
}

TEST(Glyphs, ProgramsGetFreeTypesOwnGlyphs) {
    auto reference = freetype();
    ASSERT_NE(reference, nullptr);
    Wire wire(gdi::kSystemFontFile);
    std::string error;
    auto engine = gdi::ServerFontEngine::open(wire.transport(), &error);
    ASSERT_NE(engine, nullptr) << error;
    // The units are fetched during open, so they are compared before any glyph.
    EXPECT_EQ(engine->units(), reference->units());

    // ink above and below the baseline, a space, a code point the font lacks, and a supplementary one
    const std::u32string text = U"Ogj_ 请触摸，\uE000\U0001F600";
    // The styles are ppem, bold and italic; they include a ppem of 0, which the engine must handle
    // the same way FreeType does.
    const GlyphStyle styles[] = {{16, false, false}, {13, true, false}, {40, false, true}, {9, true, true}, {0, false, false}};
    for (const GlyphStyle &style : styles) {
        const auto got = engine->glyphs(style, text);
        const auto want = reference->glyphs(style, text);
        // There is one glyph per element of the u32string, which holds the supplementary code
        // point in a single element.
        ASSERT_EQ(got.size(), text.size());
        for (std::size_t i = 0; i < text.size(); ++i)
            EXPECT_TRUE(*got[i] == *want[i]) << "code point U+" << std::hex << static_cast<uint32_t>(text[i]) << std::dec
                                             << " at ppem " << style.ppem << (style.bold ? " bold" : "")
                                             << (style.italic ? " italic" : "");
    }
}

TEST(Glyphs, RequestsBeyondTheBoundsAreRefused) {
    server::GlyphService service(gdi::kSystemFontFile);
    const std::vector<uint32_t> one{U'a'};
    struct Case {
        const char *what;
        GlyphsRequest request;
        uint32_t error;
    } cases[] = {
        {"ppem 0", {0, 0, 0, one}, ERROR_INVALID_PARAMETER},
        {"ppem past the largest", {protocol::kMaxGlyphPpem + 1, 0, 0, one}, ERROR_INVALID_PARAMETER},
        {"one code point too many", {16, 0, 0, std::vector<uint32_t>(protocol::kMaxGlyphsPerRequest + 1, U'a')},
         ERROR_INVALID_PARAMETER},
        {"the most code points", {16, 0, 0, std::vector<uint32_t>(protocol::kMaxGlyphsPerRequest, U'a')}, ERROR_SUCCESS},
        {"the smallest ppem", {1, 0, 0, one}, ERROR_SUCCESS},
    };
    // Each bound is tested from both sides: kMaxGlyphsPerRequest passes and one more is refused,
    // ppem 1 passes and 0 is refused. Refusals carry a reason and no glyphs; successes carry one
    // glyph per code point.
    for (const Case &c : cases) {
        const GlyphsReply reply = service.serve(c.request);
        EXPECT_EQ(reply.error, c.error) << c.what;
        if (c.error != ERROR_SUCCESS) {
            EXPECT_NE(reply.reason, "") << c.what;
            EXPECT_TRUE(reply.glyphs.empty()) << c.what;
        } else {
            EXPECT_EQ(reply.glyphs.size(), c.request.code_points.size()) << c.what;
        }
    }

    // the largest glyphs: a reply stops at its budget, within a frame, and the engine asks for the rest
    const std::u32string big = U"请触摸标志区域";
    // At the largest ppem, bold and italic, the seven CJK glyphs exceed one reply's budget. The
    // service returns a prefix of at least one glyph but not all of them, and its encoding still
    // fits in kMaxPayload.
    const GlyphsReply first = service.serve({protocol::kMaxGlyphPpem, 1, 1, {big.begin(), big.end()}});
    ASSERT_EQ(first.error, 0u) << first.reason;
    EXPECT_GE(first.glyphs.size(), 1u);
    EXPECT_LT(first.glyphs.size(), big.size());
    EXPECT_LE(protocol::encode(first).size(), protocol::kMaxPayload);

    Wire wire(gdi::kSystemFontFile);
    auto engine = gdi::ServerFontEngine::open(wire.transport(), nullptr);
    ASSERT_NE(engine, nullptr);
    const GlyphStyle style{static_cast<int>(protocol::kMaxGlyphPpem), true, true};
    const auto got = engine->glyphs(style, big);
    // The engine makes one request for the units and then must keep asking for the glyphs it has
    // not yet received.
    EXPECT_GT(wire.requests.size(), 2u) << "one request for the units, then more than one for the glyphs";
    // A glyph with rows has a bitmap, so each one arrived in some reply.
    for (std::size_t i = 0; i < big.size(); ++i) EXPECT_GT(got[i]->rows, 0) << "glyph " << i << " came";
}

TEST(Glyphs, WithoutTheFontNoEngine) {
    const std::string missing = "/nonexistent/fonts/wqy-microhei.ttc";
    Wire wire(missing);
    // A service built on a missing file answers ERROR_FILE_NOT_FOUND, and open fails with an error
    // naming both the path and the package.
    EXPECT_EQ(wire.service.serve({16, 0, 0, {U'a'}}).error, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
    std::string error;
    EXPECT_EQ(gdi::ServerFontEngine::open(wire.transport(), &error), nullptr);
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    EXPECT_NE(error.find(gdi::kSystemFontPackage), std::string::npos) << error;
}

TEST(Glyphs, TextDrawnAgainCostsNoRequest) {
    Wire wire(gdi::kSystemFontFile);
    auto engine = gdi::ServerFontEngine::open(wire.transport(), nullptr);
    ASSERT_NE(engine, nullptr);
    // This drops the units request made during open, so the counts below cover glyph requests
    // only.
    wire.requests.clear();
    const GlyphStyle style{16, false, false};

    const std::u32string prompt = U"请触摸标志区域，要取消，请按ESC键退出。";
    const auto first = engine->glyphs(style, prompt);
    ASSERT_EQ(wire.requests.size(), 1u) << "the whole string's glyphs in one request";
    // The prompt repeats characters such as 请, 取 and 消. The expected size is that of a string
    // holding each distinct code point once, which proves that the request is deduplicated.
    EXPECT_EQ(wire.requests[0].code_points.size(), std::u32string(U"请触摸标志区域，要取消按ESC键退出。").size())
        << "each code point asked for once";

    const auto again = engine->glyphs(style, prompt);
    EXPECT_EQ(wire.requests.size(), 1u) << "drawn again: no request";
    // The glyph pointers are compared, not their contents: the second call must return the very
    // same cached objects.
    for (std::size_t i = 0; i < prompt.size(); ++i) EXPECT_EQ(again[i], first[i]);

    engine->glyphs(style, std::u32string_view(U"ESC键取消？"));
    ASSERT_EQ(wire.requests.size(), 2u);
    // E, S, C, 键, 取 and 消 were all in the prompt, so only ？ is fetched.
    EXPECT_EQ(wire.requests[1].code_points, std::vector<uint32_t>{U'？'}) << "only the glyph not seen before";
    engine->glyphs({16, true, false}, std::u32string_view(U"ESC"));
    // The style is part of the cache key, so bold "ESC" costs a request even though regular "ESC"
    // is cached.
    EXPECT_EQ(wire.requests.size(), 3u) << "another style is other glyphs";
}

}  // namespace
}  // namespace ce
