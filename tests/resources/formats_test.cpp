// The formats inside resources and program files: bitmaps, icon images and groups, version
// blocks, ELF sections. Damaged input gives a reason, never a read outside it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "gwes/resources/dib.h"
#include "gwes/resources/elf_section.h"
#include "gwes/resources/icon.h"
#include "gwes/resources/version_info.h"
#include "kernel/text.h"
#include "res_builder.h"

namespace ce::resources {
namespace {

using test::Image;
using test::put16;
using test::put32;

// Builds a 40-byte bitmap info header with width, height, one plane, bits per pixel, compression
// and colour count; image size, both resolutions and the important-colour count are zero.
Image info_header(std::int32_t width, std::int32_t height, unsigned bits, std::uint32_t compression = 0,
                  std::uint32_t colours = 0) {
    Image out;
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(width));
    put32(out, static_cast<std::uint32_t>(height));
    put16(out, 1);
    put16(out, bits);
    put32(out, compression);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, colours);
    put32(out, 0);
    return out;
}

TEST(Dib, PalettedRowsUseTheirColourTable) {
    // 4 bits per pixel, 3 x 2, bottom-up: two colours used.
    Image dib = info_header(3, 2, 4, 0, 2);
    // The colour table: index 0 is 0x112233 and index 1 is 0xA0B0C0.
    put32(dib, 0x00112233);
    put32(dib, 0x00A0B0C0);
    // Three 4-bit pixels take 12 bits, padded to a 4-byte row; the high nibble comes first, so
    // 0x01 0x00 reads as 0, 1, 0.
    dib.insert(dib.end(), {0x01, 0x00, 0, 0});  // bottom row: 0, 1, 0
    dib.insert(dib.end(), {0x10, 0x10, 0, 0});  // top row: 1, 0, 1
    auto decoded = decode_bitmap(dib);
    ASSERT_TRUE(std::holds_alternative<gdi::Surface>(decoded)) << std::get<std::string>(decoded);
    const gdi::Surface &s = std::get<gdi::Surface>(decoded);
    // The surface is top-down, so want[0] holds the row written last: indexes 1, 0, 1 give A0B0C0,
    // 112233, A0B0C0.
    const gdi::Pixel want[2][3] = {{0xA0B0C0, 0x112233, 0xA0B0C0}, {0x112233, 0xA0B0C0, 0x112233}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) EXPECT_EQ(s.at(x, y), want[y][x]) << "pixel " << x << "," << y;
    }
}

TEST(Dib, RefusesDamagedBitmaps) {
    // Appends the given number of zero pixel bytes after a header.
    auto with_rows = [](Image header, std::size_t row_bytes) {
        header.resize(header.size() + row_bytes, 0);
        return header;
    };
    struct Case {
        const char *what;
        Image dib;
    };
    Image short_header = info_header(2, 2, 24);
    // Cut to 20 bytes, inside the 40-byte header.
    short_header.resize(20);
    Image core_header = info_header(2, 2, 24);
    // The size field says 12, too small to hold the fields the header carries.
    core_header[0] = 12;
    // Worked sizes: 2 pixels at 24 bits are 6 bytes padded to 8, so two rows need 16 and 8 are
    // given; 5 pixels are 15 bytes padded to 16, so three rows need 48 and 47 are given; 16384 by
    // 16384 at 1 bit needs 2048 bytes a row, far beyond the 64 given.
    const Case cases[] = {
        {"empty", {}},
        {"header cut short", short_header},
        {"header too small for its fields", core_header},
        {"header size past the end", [] { Image d = info_header(1, 1, 24); d[0] = 0xFF; d[1] = 0xFF; return d; }()},
        {"one row missing", with_rows(info_header(2, 2, 24), 8)},
        {"rows cut by a byte", with_rows(info_header(5, 3, 24), 47)},
        {"zero width", with_rows(info_header(0, 2, 24), 16)},
        {"huge height", with_rows(info_header(1, 0x7FFFFFFF, 24), 64)},
        {"most negative height", with_rows(info_header(1, INT32_MIN, 24), 64)},
        {"huge square", with_rows(info_header(16384, 16384, 1), 64)},
        {"16 bits per pixel", with_rows(info_header(2, 2, 16), 8)},
        {"run-length compressed", with_rows(info_header(2, 2, 8, 1), 64)},
        {"colour table larger than 8 bits allow", with_rows(info_header(2, 2, 8, 0, 257), 2000)},
        {"colour table past the end", with_rows(info_header(2, 2, 8, 0, 200), 16)},
    };
    // Each case must come back as a reason string, never as a surface.
    for (const Case &c : cases) {
        auto decoded = decode_bitmap(c.dib);
        EXPECT_TRUE(std::holds_alternative<std::string>(decoded)) << c.what << ": expected a refusal, got a bitmap";
    }
}

TEST(Dib, IconImageTakesAlphaFromItsMaskOrItsPixels) {
    // 2 x 2, 24 bits: colour rows then the mask, both bottom-up; the mask hides the top-left pixel.
    Image dib = info_header(2, 4, 24);
    dib.insert(dib.end(), {1, 2, 3, 4, 5, 6, 0, 0});      // bottom: (3,2,1) (6,5,4)
    dib.insert(dib.end(), {7, 8, 9, 10, 11, 12, 0, 0});   // top: (9,8,7) (12,11,10)
    // Mask rows hold 1 bit per pixel padded to 4 bytes; 0x80 in the second row sets the first
    // pixel of the top row.
    dib.insert(dib.end(), {0x00, 0, 0, 0, 0x80, 0, 0, 0});  // mask bottom row, top row
    auto decoded = decode_icon_image(dib);
    ASSERT_TRUE(std::holds_alternative<IconPixels>(decoded)) << std::get<std::string>(decoded);
    const IconPixels &icon = std::get<IconPixels>(decoded);
    ASSERT_EQ(icon.width, 2);
    ASSERT_EQ(icon.height, 2);
    // The result is top-down ARGB: a set mask bit gives alpha 0x00, a clear one 0xFF, and the
    // stored bytes 7, 8, 9 become 0x090807.
    EXPECT_EQ(icon.argb, (std::vector<std::uint32_t>{0x00090807, 0xFF0C0B0A, 0xFF030201, 0xFF060504}));

    Image no_mask = info_header(2, 4, 24);
    // 16 bytes cover only the two 8-byte colour rows, leaving no room for the mask.
    no_mask.insert(no_mask.end(), 16, 0);
    EXPECT_TRUE(std::holds_alternative<std::string>(decode_icon_image(no_mask))) << "an icon image without its mask";
    // An odd height cannot be split evenly into colour rows and mask rows.
    EXPECT_TRUE(std::holds_alternative<std::string>(decode_icon_image(info_header(2, 3, 24)))) << "odd icon height";
}

// Builds an icon group: reserved 0, type 1, the count as given, then one 14-byte entry per line
// with width, height, colour count, reserved byte, planes, bits, byte size and id; count_written
// may differ from the number of lines.
Image group(std::initializer_list<std::array<int, 4>> lines, std::uint16_t count_written) {
    Image out;
    put16(out, 0);
    put16(out, 1);
    put16(out, count_written);
    for (const auto &[size, bits, bytes, id] : lines) {
        out.insert(out.end(), {static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size), 0, 0});
        put16(out, 1);
        put16(out, static_cast<std::uint32_t>(bits));
        put32(out, static_cast<std::uint32_t>(bytes));
        put16(out, static_cast<std::uint32_t>(id));
    }
    return out;
}

TEST(IconGroup, PicksTheNearestSizeThenTheMostBits) {
    auto lines = parse_icon_group(group({{16, 32, 100, 1}, {32, 8, 200, 2}, {32, 24, 300, 3}, {48, 32, 400, 4}}, 4));
    ASSERT_TRUE(std::holds_alternative<std::vector<IconGroupEntry>>(lines)) << std::get<std::string>(lines);
    const auto &list = std::get<std::vector<IconGroupEntry>>(lines);
    // Pairs of requested size and expected id: at 32 the 24-bit image beats the 8-bit one; 20 is
    // nearer 16, 36 nearer 32, 64 takes the largest, and 40, 8 away from both 32 and 48, takes 48.
    const std::pair<int, int> cases[] = {{32, 3}, {16, 1}, {20, 1}, {64, 4}, {36, 3}, {40, 4}};
    for (const auto &[size, id] : cases) EXPECT_EQ(best_icon(list, size)->id, id) << "best image for " << size;
    EXPECT_FALSE(best_icon({}, 32)) << "an empty group has no image";

    // A count of 2 with a single entry runs past the data.
    EXPECT_TRUE(std::holds_alternative<std::string>(parse_icon_group(group({{32, 8, 1, 1}}, 2)))) << "count past the end";
    // Type 2 in the header marks a cursor group, which is refused here.
    EXPECT_TRUE(std::holds_alternative<std::string>(parse_icon_group(Image{0, 0, 2, 0, 0, 0}))) << "a cursor group";
    EXPECT_TRUE(std::holds_alternative<std::string>(parse_icon_group(Image{0, 0, 1}))) << "header cut short";
}

// A version block: length, value length, type, key, padding, value, padding, children.
Image block(const std::u16string &key, bool text, const Image &value, std::uint16_t value_length,
            const std::vector<Image> &children) {
    Image out;
    // The length is a placeholder until the whole block, children included, has been built.
    put16(out, 0);
    put16(out, value_length);
    // Type 1 marks a text value, 0 a binary one.
    put16(out, text ? 1 : 0);
    for (char16_t c : key) put16(out, c);
    put16(out, 0);
    // The value begins on a 4-byte boundary after the header and key, and each child begins
    // aligned too.
    test::pad4(out);
    out.insert(out.end(), value.begin(), value.end());
    test::pad4(out);
    for (const Image &child : children) {
        out.insert(out.end(), child.begin(), child.end());
        test::pad4(out);
    }
    // Stores the full size, trailing padding included, as a little-endian 16-bit length.
    out[0] = static_cast<std::uint8_t>(out.size());
    out[1] = static_cast<std::uint8_t>(out.size() >> 8);
    return out;
}

Image text_block(const std::u16string &key, const std::u16string &value) {
    Image bytes;
    for (char16_t c : value) put16(bytes, c);
    put16(bytes, 0);
    // For text, the value length counts UTF-16 units including the terminator, not bytes.
    return block(key, true, bytes, static_cast<std::uint16_t>(value.size() + 1), {});
}

TEST(VersionInfo, ReadsFixedInfoStringsAndTranslations) {
    Image fixed;
    // Thirteen words of fixed info: signature, structure version, file version high and low,
    // product version high and low, flags mask, flags, os, type, subtype and two date words;
    // 0x10002 and 0x30004 read as 1.2.3.4.
    for (std::uint32_t word : {0xFEEF04BDu, 0x10000u, 0x10002u, 0x30004u, 0x50006u, 0x70008u, 0x3Fu, 0u, 0x50000u, 1u, 0u, 0u, 0u})
        put32(fixed, word);
    Image translation;
    // Language then code page; they come back as one word with the code page on top, so 1200 =
    // 0x04B0 gives 0x04B00804.
    put16(translation, 0x0804);
    put16(translation, 1200);
    // 52 is the byte length of the thirteen fixed-info words.
    const Image data = block(u"VS_VERSION_INFO", false, fixed, 52,
                             {block(u"StringFileInfo", true, {}, 0,
                                    {block(u"080404b0", true, {}, 0,
                                           {text_block(u"CompanyName", u"NORVO"), text_block(u"FileDescription", u"资源")})}),
                              block(u"VarFileInfo", true, {}, 0, {block(u"Translation", false, translation, 4, {})})});
    auto parsed = parse_version_info(data);
    ASSERT_TRUE(std::holds_alternative<VersionInfo>(parsed)) << std::get<std::string>(parsed);
    const VersionInfo &info = std::get<VersionInfo>(parsed);
    ASSERT_TRUE(info.fixed);
    EXPECT_EQ(version_text(info.fixed->file_version_ms, info.fixed->file_version_ls), "1.2.3.4");
    EXPECT_EQ(version_text(info.fixed->product_version_ms, info.fixed->product_version_ls), "5.6.7.8");
    EXPECT_EQ(info.fixed->os, 0x50000u);
    ASSERT_EQ(info.tables.size(), 1u);
    EXPECT_EQ(utf16_to_utf8(info.tables[0].key), "080404b0");
    ASSERT_EQ(info.tables[0].strings.size(), 2u);
    EXPECT_EQ(utf16_to_utf8(info.tables[0].strings[1].first), "FileDescription");
    EXPECT_EQ(utf16_to_utf8(info.tables[0].strings[1].second), "资源");
    EXPECT_EQ(info.translations, (std::vector<std::uint32_t>{0x04B00804}));

    // Every cut of the resource is refused: each block's length reaches its end.
    for (std::size_t length = 0; length < data.size(); ++length) {
        const Image cut(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_TRUE(std::holds_alternative<std::string>(parse_version_info(cut))) << "cut at " << length;
    }
}

TEST(VersionInfo, RefusesDamagedBlocks) {
    // 52 zero bytes: the right length for fixed info, but the signature word is wrong.
    Image bad_signature(52, 0);
    // A value length of 60 claims more than the 8 bytes present.
    Image long_binary = block(u"VS_VERSION_INFO", false, Image(8, 0), 60, {});
    Image child_too_long = block(u"VS_VERSION_INFO", false, {}, 0, {text_block(u"A", u"B")});
    // The child text block is the block's last 16 bytes (6 of header, 4 of key, 2 of padding, 4 of
    // value), so size - 16 is the low byte of its length.
    child_too_long[child_too_long.size() - 16] = 0xFF;  // the child's length, past its parent
    // An 8-byte child whose length of 0 cannot even cover its own 6-byte header.
    Image zero_length_child = block(u"VS_VERSION_INFO", false, {}, 0, {Image{0, 0, 0, 0, 0, 0, 0, 0}});
    Image nested = text_block(u"X", u"Y");
    // Wraps the text block in 12 more levels, so with the root it sits 14 blocks deep; this depth
    // must be refused.
    for (int i = 0; i < 12; ++i) nested = block(u"N", true, {}, 0, {nested});
    nested = block(u"VS_VERSION_INFO", false, {}, 0, {nested});
    const std::pair<const char *, Image> cases[] = {
        {"not a version resource", text_block(u"Something", u"else")},
        {"bad fixed signature", block(u"VS_VERSION_INFO", false, bad_signature, 52, {})},
        {"binary value past its block", long_binary},
        {"child past its parent", child_too_long},
        {"child shorter than a header", zero_length_child},
        {"blocks nested without end", nested},
    };
    for (const auto &[what, data] : cases)
        EXPECT_TRUE(std::holds_alternative<std::string>(parse_version_info(data))) << what << ": expected a refusal";
}

// Reads the whole file of this test program.
Image own_file() {
    std::ifstream in("/proc/self/exe", std::ios::binary);
    return Image(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ElfSection, FindsTheResourceSectionOfThisProgram) {
    const Image file = own_file();
    // This program's file carries a resource section, so the search must succeed.
    auto section = elf_section(file, kResourceSection);
    ASSERT_TRUE(std::holds_alternative<Bytes>(section)) << std::get<std::string>(section);
    const Bytes bytes = std::get<Bytes>(section);
    ASSERT_GE(bytes.size(), 32u);
    // Byte 4 is the low byte of the first entry's header size, which is 0x20 = 32.
    EXPECT_EQ(bytes[4], 0x20) << "a .res image starts with its 32-byte empty entry";
    EXPECT_TRUE(std::holds_alternative<std::string>(elf_section(file, ".no_such_section")));
}

TEST(ElfSection, RefusesDamagedFiles) {
    const Image file = own_file();
    // Offset 0x28 of a 64-bit ELF header holds the offset of the section header table.
    auto table_at = [&] { return static_cast<std::size_t>(le64(file.data() + 0x28)); };
    auto patched = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
        Image out = file;
        std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
        return out;
    };
    // The patched fields: byte 4 is the class, byte 5 the byte order, 0x28 the table offset, 0x3A
    // the size of one section header, 0x3C the section count and 0x3E the index of the names
    // section.
    const std::pair<const char *, Image> cases[] = {
        {"empty", {}},
        {"not ELF", Image(128, 'x')},
        {"32-bit", patched(4, {1})},
        {"big-endian", patched(5, {2})},
        {"section table past the end", patched(0x28, {0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F})},
        {"huge section count", patched(0x3C, {0xFE, 0xFF})},
        {"odd section header size", patched(0x3A, {40, 0})},
        {"names section out of range", patched(0x3E, {0xFE, 0x7F})},
        {"cut before the section table", Image(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(table_at()))},
    };
    // Each case differs from the real file in one field only, so each refusal shows that field
    // being checked.
    for (const auto &[what, data] : cases) {
        EXPECT_TRUE(std::holds_alternative<std::string>(elf_section(data, kResourceSection))) << what << ": expected a refusal";
    }
}

}  // namespace
}  // namespace ce::resources
