/*
 * Builds .res images byte by byte with res_builder.h, parses them with ResourceImage::parse and
 * checks what comes back: the entries' names, flags and data, the lookup order by type, name and
 * language, the refusal of images whose sizes lie together with the offset of the bad entry, and
 * that no cut or single changed byte yields data outside the input. The helper parsed turns an
 * unexpected error into a test failure and hands back an empty image, so the checks after it still
 * run.
 */
#include <gtest/gtest.h>

#include <string>

#include "gwes/resources/res_image.h"
#include "kernel/text.h"
#include "res_builder.h"

namespace ce::resources {
namespace {

using test::build;
using test::EntrySpec;
using test::Id;
using test::Image;

// The reference points into result or at a function-local static, so result must outlive every use
// of it.
const ResourceImage &parsed(const ParseResult &result) {
    if (auto *error = std::get_if<ParseError>(&result))
        ADD_FAILURE() << "expected the image to parse, got error at " << error->offset << ": " << error->reason;
    static const ResourceImage empty;
    return std::holds_alternative<ResourceImage>(result) ? std::get<ResourceImage>(result) : empty;
}

std::string describe(const ResourceName &name) { return name.describe(); }

TEST(ResourceImage, ReadsOrdinalAndStringTypesAndNamesWithTheirData) {
    const Image image = build({
        {Id{5, {}}, Id{104, {}}, 0x0804, {1, 2, 3}, {}, {}},
        {Id{0, u"MYTYPE"}, Id{0, u"Banner"}, 0x0409, {9, 8, 7, 6, 5}, {}, {}},
        {Id{10, {}}, Id{0, u"X"}, 0, {}, {}, {}},
    });
    const ParseResult result = ResourceImage::parse(image);
    const ResourceImage &res = parsed(result);
    // The builder's leading empty entry is dropped, so entries()[0] is the first given entry.
    ASSERT_EQ(res.entries().size(), 3u) << "the leading empty entry is not a resource";
    const ResourceEntry &dialog = res.entries()[0];
    EXPECT_EQ(describe(dialog.type), "#5");
    EXPECT_EQ(describe(dialog.name), "#104");
    EXPECT_EQ(dialog.language, 0x0804);
    // 0x1030 is the memory flags value the builder writes for every entry.
    EXPECT_EQ(dialog.memory_flags, 0x1030);
    EXPECT_EQ(std::vector<std::uint8_t>(dialog.data.begin(), dialog.data.end()), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(describe(res.entries()[1].type), "\"MYTYPE\"");
    EXPECT_EQ(describe(res.entries()[1].name), "\"Banner\"");
    EXPECT_EQ(res.entries()[1].data.size(), 5u);
    // A zero data size is accepted and gives empty data.
    EXPECT_TRUE(res.entries()[2].data.empty());
}

TEST(ResourceImage, FindsByTypeNameAndLanguage) {
    const Image image = build({
        {Id{6, {}}, Id{1, {}}, 0x0409, {1}, {}, {}},
        {Id{6, {}}, Id{1, {}}, 0x0804, {2}, {}, {}},
        {Id{6, {}}, Id{2, {}}, 0x0409, {3}, {}, {}},
        {Id{6, {}}, Id{2, {}}, 0x0000, {4}, {}, {}},
        {Id{6, {}}, Id{3, {}}, 0x0409, {5}, {}, {}},
        {Id{0, u"PICTURE"}, Id{0, u"BANNER"}, 0x0804, {6}, {}, {}},
    });
    const ParseResult result = ResourceImage::parse(image);
    const ResourceImage &res = parsed(result);
    struct Case {
        const char *what;
        ResourceName type, name;
        std::optional<std::uint16_t> language;
        int data;  // the entry's one byte, or -1 for failure
        LookupFailure failure;
    };
    const auto ord = ResourceName::ordinal;
    const auto str = [](const char16_t *text) { return ResourceName::string(text); };
    // With no language given, the device language is tried first, then neutral 0, then the name's
    // only entry: name 1 has 0x0409 and 0x0804 and yields 2, name 2 has 0x0409 and 0 and yields 4,
    // name 3 has only 0x0409 and yields 5. A text type "6" does not match ordinal type 6.
    const Case cases[] = {
        {"device language first", ord(6), ord(1), std::nullopt, 2, {}},
        {"then neutral", ord(6), ord(2), std::nullopt, 4, {}},
        {"then the only one", ord(6), ord(3), std::nullopt, 5, {}},
        {"exact language", ord(6), ord(1), 0x0409, 1, {}},
        {"exact language, missing", ord(6), ord(3), 0x0804, -1, LookupFailure::no_language},
        {"unknown name", ord(6), ord(4), std::nullopt, -1, LookupFailure::no_name},
        {"unknown type", ord(5), ord(1), std::nullopt, -1, LookupFailure::no_type},
        {"string names ignore case", str(u"picture"), str(u"Banner"), std::nullopt, 6, {}},
        {"string is not the ordinal", str(u"6"), ord(1), std::nullopt, -1, LookupFailure::no_type},
    };
    for (const Case &c : cases) {
        auto found = res.find(c.type, c.name, c.language);
        if (c.data < 0) {
            ASSERT_TRUE(std::holds_alternative<LookupFailure>(found)) << c.what << ": expected a failure, found an entry";
            EXPECT_EQ(std::get<LookupFailure>(found), c.failure) << c.what;
        } else {
            ASSERT_TRUE(std::holds_alternative<const ResourceEntry *>(found)) << c.what << ": expected an entry";
            // Each entry holds one byte, so data[0] tells which language was picked.
            EXPECT_EQ(std::get<const ResourceEntry *>(found)->data[0], c.data) << c.what;
        }
    }
}

TEST(ResourceImage, EmptyImageHasNoEntries) {
    // Zero bytes are accepted as an image with no entries, not refused.
    const ParseResult result = ResourceImage::parse({});
    EXPECT_TRUE(parsed(result).entries().empty());
}

// Images that lie about their lengths are refused whole, and say where.
TEST(ResourceImage, RefusesHostileImages) {
    struct Case {
        const char *what;
        Image image;
        std::size_t offset;  // of the offending entry
    };
    // Each image holds a valid first entry and then the case's entry, so every error must point at
    // the second entry's offset.
    auto with = [](EntrySpec spec) { return build({{Id{5, {}}, Id{1, {}}, 0x0804, {1, 2, 3, 4}, {}, {}}, spec}); };
    // The empty entry takes 32 bytes; the first is a 32-byte header plus 4 data bytes needing no
    // padding, so the second starts at 68.
    const std::size_t second = 32 + 36;  // the empty entry, then a first one with 4 bytes of data
    Image trailing = build({{Id{5, {}}, Id{1, {}}, 0x0804, {1, 2, 3, 4}, {}, {}}});
    // Five bytes after the last entry are too few for any entry header, so the error is at 68,
    // where that entry would begin.
    trailing.insert(trailing.end(), {0x10, 0, 0, 0, 0x20});
    // The second entry declares 12 bytes of data after its 32-byte header, ending at 112; dropping
    // the last 4 bytes leaves its data short.
    Image cut_data = with({Id{2, {}}, Id{7, {}}, 0x0804, Image(12, 0xAB), {}, {}});
    cut_data.resize(cut_data.size() - 4);
    // True header sizes here are 32 for two ordinals, 56 for LONGTYPENAME with an ordinal name (26
    // + 4 bytes padded to 32, plus 24) and 48 for an ordinal type with ABCDEFGH; each case writes
    // another value.
    const Case cases[] = {
        {"data size near 4 GiB", with({Id{2, {}}, Id{7, {}}, 0, {1}, {}, 0xFFFFFFF0u}), second},
        {"data one byte past the end", cut_data, second},
        {"header size near 4 GiB", with({Id{2, {}}, Id{7, {}}, 0, {1}, 0xFFFFFFF0u, {}}), second},
        {"header size zero", with({Id{2, {}}, Id{7, {}}, 0, {1}, 0u, {}}), second},
        {"header size not a multiple of 4", with({Id{2, {}}, Id{7, {}}, 0, {1}, 34u, {}}), second},
        {"header shorter than its names: fields overlap the data",
         with({Id{0, u"LONGTYPENAME"}, Id{7, {}}, 0, Image(40, 0x41), 32u, {}}), second},
        {"header longer than its names", with({Id{2, {}}, Id{7, {}}, 0, {1}, 40u, {}}), second},
        {"string name without terminator in its header",
         with({Id{2, {}}, Id{0, u"ABCDEFGH"}, 0, Image(8, 0x41), 36u, {}}), second},
        {"empty string name", with({Id{2, {}}, Id{0, std::u16string(1, u'\0')}, 0, {1}, {}, {}}), second},
        {"the same resource twice", with({Id{5, {}}, Id{1, {}}, 0x0804, {9}, {}, {}}), second},
        {"trailing bytes shorter than a header", trailing, second},
    };
    for (const Case &c : cases) {
        const ParseResult result = ResourceImage::parse(c.image);
        // ASSERT ends the loop at the first accepted image, since reading its ParseError would
        // throw.
        ASSERT_TRUE(std::holds_alternative<ParseError>(result)) << c.what << ": expected a parse error, the image was accepted";
        EXPECT_EQ(std::get<ParseError>(result).offset, c.offset) << c.what << ": " << std::get<ParseError>(result).reason;
    }
}

// Whatever a cut or a corrupted byte does, an accepted image only has data inside its bytes
// (the sanitizers watch the reads).
TEST(ResourceImage, EveryTruncationAndCorruptionStaysInsideTheImage) {
    const Image image = build({
        {Id{5, {}}, Id{104, {}}, 0x0804, Image(10, 1), {}, {}},
        {Id{0, u"TYPE"}, Id{0, u"NAME"}, 0x0409, Image(7, 2), {}, {}},
        {Id{6, {}}, Id{1, {}}, 0, Image(3, 3), {}, {}},
    });
    // True when every entry's data span lies within bytes; anything else would be a read beyond
    // the input.
    auto inside = [](const ResourceImage &res, const Image &bytes) {
        for (const ResourceEntry &e : res.entries()) {
            if (e.data.data() < bytes.data() || e.data.data() + e.data.size() > bytes.data() + bytes.size()) return false;
        }
        return true;
    };
    // A whole image ends after the empty entry or after an entry's data, its padding optional.
    const ParseResult whole = ResourceImage::parse(image);
    // Accepted lengths start with 0 (nothing) and 32 (the empty entry alone); each entry adds its
    // data's end and that end rounded up to 4.
    std::vector<std::pair<std::size_t, std::size_t>> ends = {{0, 0}, {32, 32}};
    for (const ResourceEntry &e : parsed(whole).entries()) {
        const auto end = static_cast<std::size_t>(e.data.data() + e.data.size() - image.data());
        // Entries end at 74, 127 and 163, so lengths 74 to 76, 127 to 128 and 163 to 164 are whole
        // too: a cut at 75 keeps one padding byte and is accepted, one at 73 is refused.
        ends.emplace_back(end, (end + 3) & ~std::size_t{3});
    }
    // Every prefix from empty to whole is parsed, and acceptance must match the ranges in ends
    // exactly.
    for (std::size_t length = 0; length <= image.size(); ++length) {
        const Image cut(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(length));
        const ParseResult result = ResourceImage::parse(cut);
        bool whole_entries = false;
        for (const auto &[end, padded] : ends) whole_entries = whole_entries || (length >= end && length <= padded);
        EXPECT_EQ(std::holds_alternative<ResourceImage>(result), whole_entries) << "cut at " << length;
        if (auto *res = std::get_if<ResourceImage>(&result)) {
            EXPECT_TRUE(inside(*res, cut)) << "cut at " << length;
        }
    }
    for (std::size_t at = 0; at < image.size(); ++at) {
        // Each byte is set in turn to 0x00, 0x7F and 0xFF; the result may be refused, but an
        // accepted one must stay inside.
        for (std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0x7F}, std::uint8_t{0xFF}}) {
            Image bad = image;
            bad[at] = value;
            const ParseResult result = ResourceImage::parse(bad);
            if (auto *res = std::get_if<ResourceImage>(&result)) {
                EXPECT_TRUE(inside(*res, bad)) << "byte " << at;
            }
        }
    }
}

}  // namespace
}  // namespace ce::resources
