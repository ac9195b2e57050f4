/*
 * Compares the layer's swscanf with glibc's sscanf over thousands of generated inputs and a table
 * of formats, then checks UTF-16 text, narrow targets, the size of stored values and each scanning
 * entry point. Each scan writes into four Slots pre-filled with kFill, and describe turns the
 * return value and each used slot into a string. Two scans agree only when counts, stored values,
 * unwritten slots and overruns all match. Text slots are read as single bytes for glibc and as
 * 16-bit units assembled low byte first for ours.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cewchar.h"
#include "kernel/text.h"

// The plain names, as C++03 programs call them (glibc's header renames them for this C++20 file).
extern "C" int plain_swscanf(const wchar_t *, const wchar_t *, ...) noexcept __asm__("swscanf");
// The __asm__ labels bind these declarations to the unrenamed swscanf and vswscanf symbols, so
// EveryEntryPointScans reaches those as well.
extern "C" int plain_vswscanf(const wchar_t *, const wchar_t *, va_list) noexcept __asm__("vswscanf");

namespace {

const wchar_t *wide(const std::u16string &s) { return ce::wide_ptr(s); }
const wchar_t *wide(const char16_t *s) { return reinterpret_cast<const wchar_t *>(s); }

// What a conversion stores: a 32-bit int, a short, or characters.
enum class Kind { integer, short_integer, text };

struct ScanFormat {
    const char *ours;
    const char *glibc;  // differs where 'l' is 32 bits on the device and 64 in glibc
    std::vector<Kind> kinds;
};

// Every slot byte starts as kFill, so a byte still holding it counts as unwritten.
constexpr unsigned char kFill = 0xA5;
// Slot size in bytes; text is read for at most kSlotBytes/2 units, the whole slot for wide text.
constexpr size_t kSlotBytes = 512;

// Escapes newline, tab and zero so inputs and scanned texts print on one line in failure messages.
std::string shown(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == 0) out += "\\0";
        else out += c;
    }
    return out;
}

// Reads what a conversion left in a slot; `unit(i)` is the i-th character (1 byte from glibc, 2 from ours).
template <typename Unit>
std::string describe_text(Unit unit, unsigned fill) {
    std::string text;
    // Reads until the first unit still holding the fill, which also ends %c results that carry no
    // terminator; nothing read means unset.
    for (size_t i = 0; i < kSlotBytes / 2 && unit(i) != fill; ++i) text += static_cast<char>(unit(i));
    if (text.empty()) return "unset";
    std::string quoted = "\"";
    quoted += shown(text);
    quoted += '"';
    return quoted;
}

std::string describe_number(const unsigned char *bytes, size_t size) {
    // untouched: no byte of the value changed; overrun: any of the 4 bytes after it changed, as a
    // wider store than the slot's size would do.
    bool untouched = std::all_of(bytes, bytes + size, [](unsigned char b) { return b == kFill; });
    bool overrun = !std::all_of(bytes + size, bytes + size + 4, [](unsigned char b) { return b == kFill; });
    std::string text = "unset";
    if (!untouched) {
        int32_t i32;
        int16_t i16;
        // memcpy reads the bytes into a typed value without alignment or aliasing concerns.
        if (size == 4) text = std::to_string((std::memcpy(&i32, bytes, 4), i32));
        else text = std::to_string((std::memcpy(&i16, bytes, 2), i16));
    }
    return overrun ? text + " (wrote past its size)" : text;
}

struct Slots {
    // Four slots, more than any format in the table uses; every call passes all four and the
    // unused ones keep their fill.
    explicit Slots(size_t bytes_per_slot) : bytes(4, std::vector<unsigned char>(bytes_per_slot, kFill)) {}
    void *at(size_t i) { return bytes[i].data(); }
    std::vector<std::vector<unsigned char>> bytes;
};

// Describes only the first kinds.size() slots; wide_text picks 2-byte units for text slots.
std::string describe(int returned, const Slots &slots, const std::vector<Kind> &kinds, bool wide_text) {
    std::string text = "returned " + std::to_string(returned);
    for (size_t i = 0; i < kinds.size(); ++i) {
        const unsigned char *bytes = slots.bytes[i].data();
        text += ", ";
        if (kinds[i] == Kind::integer) text += describe_number(bytes, 4);
        else if (kinds[i] == Kind::short_integer) text += describe_number(bytes, 2);
        else if (wide_text)
            text += describe_text([bytes](size_t k) { return static_cast<unsigned>(bytes[2 * k] | bytes[2 * k + 1] << 8); },
                                  kFill | kFill << 8);
        else text += describe_text([bytes](size_t k) { return static_cast<unsigned>(bytes[k]); }, kFill);
    }
    return text;
}

// Inputs built from pieces the programs' parsing meets: white space, signs, prefixes, numbers in and out
// of range (beyond 32 and 64 bits), letters, separators.
std::vector<std::string> generated_inputs() {
    // Every ordered pair of the 35 pieces gives 1225 inputs, then 2500 random four-piece joins
    // follow.
    const char *pieces[] = {"",
                            " ",
                            "\t",
                            " \n ",
                            "+",
                            "-",
                            "0",
                            "0x",
                            "0X",
                            "7",
                            "42",
                            "077",
                            "09",
                            "123456",
                            "2147483647",
                            "2147483648",
                            "4294967295",
                            "4294967296",
                            "-2147483649",
                            "99999999999",
                            "9223372036854775807",
                            "9223372036854775808",
                            "18446744073709551615",
                            "18446744073709551616",
                            "123456789012345678901234",
                            "ff",
                            "FF",
                            "1a",
                            "g",
                            "abc",
                            "x",
                            ",",
                            "x=",
                            "%",
                            "="};
    const size_t count = std::size(pieces);
    std::vector<std::string> inputs;
    for (size_t a = 0; a < count; ++a)
        for (size_t b = 0; b < count; ++b) inputs.push_back(std::string(pieces[a]) + pieces[b]);
    // A fixed seed for this linear congruential step makes the random inputs identical on every
    // run; the shift drops the weaker low bits.
    uint32_t state = 12345;
    auto next = [&] { return (state = state * 1103515245u + 12345u) >> 16; };
    for (int i = 0; i < 2500; ++i)
        inputs.push_back(std::string(pieces[next() % count]) + pieces[next() % count] + pieces[next() % count] +
                         pieces[next() % count]);
    return inputs;
}

TEST(WideScan, MatchesGlibcSscanfOnGeneratedInputs) {
    using K = Kind;
    // %n rows record how many characters were consumed, showing where each conversion stopped;
    // %ld, %lu and %lx are held against glibc's plain int forms since ours store 32 bits.
    const ScanFormat formats[] = {
        {"%d", "%d", {K::integer}},
        {"%i", "%i", {K::integer}},
        {"%u", "%u", {K::integer}},
        {"%x", "%x", {K::integer}},
        {"%X", "%X", {K::integer}},
        {"%ld", "%d", {K::integer}},
        {"%lu", "%u", {K::integer}},
        {"%lx", "%x", {K::integer}},
        {"%hd", "%hd", {K::short_integer}},
        {"%hu", "%hu", {K::short_integer}},
        {"%hx", "%hx", {K::short_integer}},
        {"%d,%d", "%d,%d", {K::integer, K::integer}},
        {"%d %d", "%d %d", {K::integer, K::integer}},
        {"%d%d", "%d%d", {K::integer, K::integer}},
        {"%x %x", "%x %x", {K::integer, K::integer}},
        {"x=%d", "x=%d", {K::integer}},
        {" x = %d ", " x = %d ", {K::integer}},
        {"%d=%x", "%d=%x", {K::integer, K::integer}},
        {"%4d%d", "%4d%d", {K::integer, K::integer}},
        {"%2x%x", "%2x%x", {K::integer, K::integer}},
        {"%1d%n", "%1d%n", {K::integer, K::integer}},
        {"%2i%n", "%2i%n", {K::integer, K::integer}},
        {"%3u%n", "%3u%n", {K::integer, K::integer}},
        {"%d%n", "%d%n", {K::integer, K::integer}},
        {"%i%n", "%i%n", {K::integer, K::integer}},
        {"%u%n", "%u%n", {K::integer, K::integer}},
        {"%x%n", "%x%n", {K::integer, K::integer}},
        {"%*d%d", "%*d%d", {K::integer}},
        {"%*x,%x", "%*x,%x", {K::integer}},
        {"%n%d", "%n%d", {K::integer, K::integer}},
        {" %n", " %n", {K::integer}},
        {"%d%%", "%d%%", {K::integer}},
        {"%d %% %n", "%d %% %n", {K::integer, K::integer}},
        {"%s", "%s", {K::text}},
        {"%3s%s", "%3s%s", {K::text, K::text}},
        {"%s%n", "%s%n", {K::text, K::integer}},
        {"%d%s", "%d%s", {K::integer, K::text}},
        {"%c", "%c", {K::text}},
        {"%3c%n", "%3c%n", {K::text, K::integer}},
        {" %c%c", " %c%c", {K::text, K::text}},
        {"%d%c", "%d%c", {K::integer, K::text}},
        {"%*c%d", "%*c%d", {K::integer}},
        {"%d,", "%d,", {K::integer}},
    };

    size_t mismatches = 0;
    size_t compared = 0;
    for (const std::string &input : generated_inputs()) {
        const std::u16string wide_input = ce::utf8_to_utf16(input);
        for (const ScanFormat &format : formats) {
            Slots expected_slots(kSlotBytes);
            // All four slot pointers go to every call; arguments beyond what the format uses are
            // ignored.
            int expected = sscanf(input.c_str(), format.glibc, expected_slots.at(0), expected_slots.at(1),
                                  expected_slots.at(2), expected_slots.at(3));
            Slots got_slots(kSlotBytes);
            const std::u16string wide_format = ce::utf8_to_utf16(format.ours);
            int got = swscanf(wide(wide_input), wide(wide_format), got_slots.at(0), got_slots.at(1), got_slots.at(2),
                              got_slots.at(3));
            ++compared;
            std::string want = describe(expected, expected_slots, format.kinds, false);
            std::string have = describe(got, got_slots, format.kinds, true);
            // Only the first 20 mismatches are reported in detail; the total is checked after the
            // loop.
            if (want != have && ++mismatches <= 20)
                ADD_FAILURE() << "swscanf(\"" << shown(input) << "\", \"" << format.ours << "\")\n  glibc: " << want
                              << "\n  ours:  " << have;
        }
    }
    EXPECT_EQ(mismatches, 0u) << "of " << compared << " scans";
}

// Kept out of the table: the thread sanitizer's sscanf interceptor trips over these formats.
TEST(WideScan, UnknownOrUnfinishedDirectiveStopsTheScan) {
    // other starts at -7 so the check below shows %q assigned nothing.
    int value = 0, other = -7;
    // A trailing lone % ends the scan after 5 is stored, returning 1.
    EXPECT_EQ(swscanf(L"5 6", L"%d%", &value), 1);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(swscanf(L"5 6", L"%d %*", &value), 1);
    EXPECT_EQ(swscanf(L"5 6", L"%d%q%d", &value, &other), 1);
    EXPECT_EQ(other, -7);
    // An empty input with only an unfinished directive returns 0, unlike the -1 that
    // EveryEntryPointScans expects for %d on empty input.
    EXPECT_EQ(swscanf(L"", L"%", &value), 0);
}

TEST(WideScan, ReadsUtf16Text) {
    char16_t word[16] = {};
    int number = 0;
    // %s skips the leading spaces and stops at the next one; word is zero-filled beforehand.
    EXPECT_EQ(swscanf(wide(u"  Größe 12"), wide(u"%s %d"), word, &number), 2);
    EXPECT_EQ(ce::utf16_to_utf8(word), "Größe");
    EXPECT_EQ(number, 12);

    char16_t units[3] = {};
    // %3c reads three UTF-16 units, € being one and 😀 a surrogate pair of two, so the view is
    // built from exactly 3 units.
    EXPECT_EQ(swscanf(wide(u"€😀"), wide(u"%3c"), units), 1);
    EXPECT_EQ(ce::utf16_to_utf8(std::u16string_view(units, 3)), "€😀") << "%c reads UTF-16 units";

    // Literal non-ASCII characters in the format must match unit for unit; Hohe fails at the o and
    // assigns nothing.
    EXPECT_EQ(swscanf(wide(u"Höhe=5"), wide(u"Höhe=%d"), &number), 1);
    EXPECT_EQ(number, 5);
    EXPECT_EQ(swscanf(wide(u"Hohe=6"), wide(u"Höhe=%d"), &number), 0);
}

TEST(WideScan, NarrowTargetsTakeOneBytePerCharacter) {
    char narrow[8];
    std::memset(narrow, 'Z', sizeof narrow);
    // € here and é below are each stored as a single '?', and %hs stops at the space.
    EXPECT_EQ(swscanf(wide(u"ab€ x"), wide(u"%hs"), narrow), 1);
    // The buffer was filled with Z, so reading it as a C string shows that %hs wrote a terminator
    // after ab?.
    EXPECT_EQ(std::string(narrow), "ab?");
    EXPECT_EQ(swscanf(wide(u"é"), wide(u"%hc"), narrow), 1);
    EXPECT_EQ(narrow[0], '?');
    EXPECT_EQ(narrow[1], 'b') << "%hc wrote more than one byte";
}

TEST(WideScan, LengthsStoreTheirOwnSize) {
    int32_t longs[2] = {0x7E7E7E7E, 0x7E7E7E7E};
    EXPECT_EQ(swscanf(L"-5", L"%ld", &longs[0]), 1);
    EXPECT_EQ(longs[0], -5);
    EXPECT_EQ(longs[1], 0x7E7E7E7E) << "%ld wrote more than 32 bits";

    int16_t shorts[2] = {0x7E7E, 0x7E7E};
    EXPECT_EQ(swscanf(L"70000", L"%hd", &shorts[0]), 1);
    // 70000 stored through %hd keeps its low 16 bits, the same result as the int16_t cast.
    EXPECT_EQ(shorts[0], static_cast<int16_t>(70000));
    EXPECT_EQ(shorts[1], 0x7E7E) << "%hd wrote more than 16 bits";
}

// Hands its own va_list to vswscanf, the form that takes one from a caller.
int scan_through_va_list(const wchar_t *input, const wchar_t *format, ...) {
    va_list args;
    va_start(args, format);
    int assigned = vswscanf(input, format, args);
    va_end(args);
    return assigned;
}

int scan_through_plain_va_list(const wchar_t *input, const wchar_t *format, ...) {
    va_list args;
    va_start(args, format);
    int assigned = plain_vswscanf(input, format, args);
    va_end(args);
    return assigned;
}

TEST(WideScan, EveryEntryPointScans) {
    int a = 0, b = 0;
    EXPECT_EQ(scan_through_va_list(L"3,4", L"%d,%d", &a, &b), 2);
    EXPECT_EQ(a * 10 + b, 34);
    EXPECT_EQ(plain_swscanf(L"5,6", L"%d,%d", &a, &b), 2);
    EXPECT_EQ(a * 10 + b, 56);
    EXPECT_EQ(scan_through_plain_va_list(L"7,8", L"%d,%d", &a, &b), 2);
    EXPECT_EQ(a * 10 + b, 78);
    // Input that ends before the first conversion returns -1 rather than 0.
    EXPECT_EQ(swscanf(L"", L"%d", &a), -1);
}

}  // namespace
