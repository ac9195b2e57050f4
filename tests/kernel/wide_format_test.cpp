/*
 * Checks the layer's swprintf and wsprintfW against glibc's snprintf for the same format and
 * arguments, and pins down where they differ: 'l' meaning 32 bits, text counted in UTF-16 units,
 * null strings, unknown conversions and buffer limits. Arguments go through the for_glibc and
 * for_ours overloads, so one Text or Narrow value becomes UTF-8 for glibc and UTF-16 or raw bytes
 * for ours, while numbers pass unchanged. format_with runs one API into a pre-filled buffer and
 * reports count, text and termination, and expect_as_glibc compares that for both APIs. The last
 * test calls ce::format_wide directly, which has no length cap.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "cewchar.h"
#include "kernel/text.h"
#include "kernel/wide_format.h"

namespace {

const wchar_t *wide(const std::u16string &s) { return ce::wide_ptr(s); }
// The cast reads char16_t units as wchar_t, so it holds only where wchar_t is a 16-bit unit, as
// the UTF-16 checks throughout assume.
const wchar_t *wide(const char16_t *s) { return reinterpret_cast<const wchar_t *>(s); }

// A text argument: UTF-8 for glibc's snprintf, UTF-16 for ours.
struct Text {
    // Converts once at construction so both formatters receive the same text, each in its own
    // encoding.
    explicit Text(const char *s) : utf8(s), utf16(ce::utf8_to_utf16(s)) {}
    std::string utf8;
    std::u16string utf16;
};

// A narrow string both formatters take as it is (%hs in ours, %s in glibc's).
struct Narrow {
    const char *s;
};

// The generic overloads pass numbers unchanged; only Text and Narrow are rewritten per formatter,
// which lets one argument list serve both.
template <typename T>
T for_glibc(T value) { return value; }
const char *for_glibc(const Text &t) { return t.utf8.c_str(); }
const char *for_glibc(Narrow n) { return n.s; }

template <typename T>
T for_ours(T value) { return value; }
// The pointer points into t.utf16, so the Text must outlive the formatting call; format_with and
// expect_as_glibc take arguments by reference for this.
const wchar_t *for_ours(const Text &t) { return wide(t.utf16); }
const char *for_ours(Narrow n) { return n.s; }

enum class Api { swprintf, wsprintfW };

const char *name(Api api) { return api == Api::swprintf ? "swprintf" : "wsprintfW"; }

struct Result {
    int returned;
    std::string text;  // the units before the returned count, as UTF-8
    bool terminated;
};

template <typename... Args>
Result format_with(Api api, const std::string &format, const Args &...args) {
    std::u16string wide_format = ce::utf8_to_utf16(format);
    // 1100 units filled with a marker, more than wsprintfW's 1024-unit cap, so an overrun still
    // lands inside the vector; swprintf is given 512.
    std::vector<wchar_t> buffer(1100, 0x7E7E);
    int returned = api == Api::swprintf ? swprintf(buffer.data(), 512, wide(wide_format), for_ours(args)...)
                                        : wsprintfW(buffer.data(), wide(wide_format), for_ours(args)...);
    // A negative return counts as empty text, and buffer[0] then shows whether the failed call
    // still terminated.
    size_t length = returned < 0 ? 0 : static_cast<size_t>(returned);
    auto units = reinterpret_cast<const char16_t *>(buffer.data());
    // Terminated means a zero directly after the returned count, not merely somewhere later.
    return {returned, ce::utf16_to_utf8(std::u16string_view(units, length)), buffer[length] == 0};
}

// Both of ours must give what glibc's snprintf gives for `glibc_format` (they differ where 'l' is 32 bits).
template <typename... Args>
void expect_as_glibc(const std::string &glibc_format, const std::string &our_format, const Args &...args) {
    char buffer[512];
    // glibc's output is the reference; a negative count means the glibc format itself is bad,
    // which stops this check.
    int expected = snprintf(buffer, sizeof buffer, glibc_format.c_str(), for_glibc(args)...);
    ASSERT_GE(expected, 0) << glibc_format;
    std::string expected_text(buffer, static_cast<size_t>(expected));
    for (Api api : {Api::swprintf, Api::wsprintfW}) {
        Result got = format_with(api, our_format, args...);
        EXPECT_EQ(got.returned, expected) << name(api) << " \"" << our_format << "\" returned a different count";
        EXPECT_EQ(got.text, expected_text) << name(api) << " \"" << our_format << "\" (glibc: \"" << glibc_format << "\")";
        EXPECT_TRUE(got.terminated) << name(api) << " \"" << our_format << "\" left the text unterminated";
    }
}

template <typename... Args>
void expect_like_glibc(const std::string &format, const Args &...args) {
    expect_as_glibc(format, format, args...);
}

// Boundaries of 16 and 32 bits, so %h conversions truncate and %u or %x show the unsigned bit
// pattern of negative values, e.g. -1 as %hx gives ffff.
const int kIntegers[] = {0, 1, -1, 7, 42, -42, 255, 4096, 32767, -32768, -32769, 65535, 65536, 123456789, INT_MAX, INT_MIN};

TEST(WideFormat, IntegersMatchGlibc) {
    // Covers flag interplay such as '0' dropped when a precision is given (%08.3d) and %.0d
    // printing nothing for 0; a trailing '|' makes left padding visible.
    const char *signed_formats[] = {"%d", "%i", "%5d", "%-5d|", "%05d", "%+d", "% d", "%+05d", "%-+5d|", "%.3d",
                                    "%.0d|", "%8.3d", "%-8.3d|", "%08.3d", "%012d", "%hd", "%5hd", "%#d"};
    const char *unsigned_formats[] = {"%u", "%x", "%X", "%#x", "%#X", "%#08x", "%04x", "%-#6x|", "%.0x|", "%.5x",
                                      "%8.4X", "%hu", "%hx", "%hX", "%+u", "% x", "%010u"};
    for (int value : kIntegers) {
        for (const char *format : signed_formats) expect_like_glibc(format, value);
        for (const char *format : unsigned_formats) expect_like_glibc(format, static_cast<unsigned>(value));
    }
}

TEST(WideFormat, LongIsThirtyTwoBits) {
    // Each pair is glibc's format first and ours second: glibc's %ld would read 64 bits, so ours
    // with 'l' must match glibc's plain int forms.
    const std::pair<const char *, const char *> formats[] = {{"%d", "%ld"}, {"%5d", "%5ld"}, {"%i", "%li"},
                                                             {"%u", "%lu"}, {"%x", "%lx"},  {"%08X", "%08lX"}};
    for (int value : kIntegers) {
        expect_as_glibc(formats[0].first, formats[0].second, value);
        expect_as_glibc(formats[1].first, formats[1].second, value);
        expect_as_glibc(formats[2].first, formats[2].second, value);
        // Pairs from index 3 on are unsigned conversions and get the value cast to unsigned.
        for (size_t i = 3; i < std::size(formats); ++i)
            expect_as_glibc(formats[i].first, formats[i].second, static_cast<unsigned>(value));
    }
}

TEST(WideFormat, StringsAndCharactersMatchGlibc) {
    const char *texts[] = {"", "a", "hello", "hello world!"};
    struct Row {
        const char *glibc;
        const char *wide;  // ours, with and without 'l'
        const char *long_wide;
        const char *narrow;  // ours with 'h'
    };
    // For ours, %s and %ls both take wide text and %hs a narrow string; all three must print what
    // glibc's %s prints for the same text.
    const Row rows[] = {
        {"%s|", "%s|", "%ls|", "%hs|"},
        {"%10s|", "%10s|", "%10ls|", "%10hs|"},
        {"%-10s|", "%-10s|", "%-10ls|", "%-10hs|"},
        {"%.2s|", "%.2s|", "%.2ls|", "%.2hs|"},
        {"%10.3s|", "%10.3s|", "%10.3ls|", "%10.3hs|"},
        {"%-10.3s|", "%-10.3s|", "%-10.3ls|", "%-10.3hs|"},
        {"%.0s|", "%.0s|", "%.0ls|", "%.0hs|"},
        {"%.20s|", "%.20s|", "%.20ls|", "%.20hs|"},
        {"%1s|", "%1s|", "%1ls|", "%1hs|"},
    };
    for (const char *text : texts) {
        for (const Row &row : rows) {
            expect_as_glibc(row.glibc, row.wide, Text(text));
            expect_as_glibc(row.glibc, row.long_wide, Text(text));
            expect_as_glibc(row.glibc, row.narrow, Narrow{text});
        }
    }
    // 0 is included: %c of zero writes a zero unit inside the text and counts it, which is why
    // results are compared by returned length rather than up to a terminator.
    for (int c : {int{'A'}, int{'z'}, int{' '}, int{'%'}, 0}) {
        for (const char *format : {"%c", "%3c|", "%-3c|", "%03c|"}) expect_like_glibc(format, c);
        // %hc and %lc take the same int argument as %c.
        expect_as_glibc("%c", "%hc", c);
        expect_as_glibc("%c", "%lc", c);
    }
}

TEST(WideFormat, MixedDirectivesMatchGlibc) {
    expect_like_glibc("x=%d, y=%d", 3, -4);
    expect_like_glibc("%s: %04x (%u)", Text("ID"), 0xbeefu, 48879u);
    expect_like_glibc("%*d|%-*d|", 6, 42, 6, 42);
    // A negative * width acts as the '-' flag with its absolute value: -6 puts 42 left-aligned in
    // 6.
    expect_like_glibc("%*d|", -6, 42);
    expect_like_glibc("%0*d|", 6, -42);
    expect_like_glibc("%.*s|", 3, Text("abcdef"));
    // A negative * precision acts as if none were given, so all of abcdef prints.
    expect_like_glibc("%.*s|", -1, Text("abcdef"));
    // Precision -1 leaves 42 as it is, while 5 pads it with zeros to 00042.
    expect_like_glibc("%.*d|%.*d|", -1, 42, 5, 42);
    expect_like_glibc("%*.*x|", 8, 3, 0xau);
    // %% prints one percent sign and takes no argument.
    expect_like_glibc("100%% of %d%%", 7);
    expect_like_glibc("%c%c%c", 'a', 'b', 'c');
    expect_like_glibc("%s=%d;%s=%d", Text("width"), 320, Text("height"), 240);
}

template <typename... Args>
std::string ours(const char16_t *format, const Args &...args) {
    Result result = format_with(Api::swprintf, ce::utf16_to_utf8(format), args...);
    return result.text;
}

TEST(WideFormat, TextIsUtf16) {
    // é and € are one UTF-16 unit each, so width 4 adds two spaces.
    EXPECT_EQ(ours(u"[%-4s]", Text("é€")), "[é€  ]") << "width counts UTF-16 units";
    EXPECT_EQ(ours(u"[%3s]", Text("😀")), "[ 😀]") << "a surrogate pair is two units of width";
    EXPECT_EQ(ours(u"%hs", Narrow{"Größe €"}), "Größe €");
    EXPECT_EQ(ours(u"[%5hs]", Narrow{"né"}), "[   né]");
    // Precision counts units of the converted narrow text: .1 keeps only é.
    EXPECT_EQ(ours(u"[%.1hs]", Narrow{"é€"}), "[é]");
    EXPECT_EQ(ours(u"[%.1hs]", Narrow{"😀x"}), "[]") << "a character that does not fit whole is left out";
    // 😀 takes two units, so .2 fits it whole and drops the x.
    EXPECT_EQ(ours(u"[%.2hs]", Narrow{"😀x"}), "[😀]");
    EXPECT_EQ(ours(u"%c%c", 0x20AC, 0xE9), "€é");
    EXPECT_EQ(ours(u"Größe: %d €", 12), "Größe: 12 €");
}

TEST(WideFormat, NullStringsPrintAsNull) {
    const wchar_t *none = nullptr;
    const char *narrow_none = nullptr;
    EXPECT_EQ(ours(u"%s", none), "(null)");
    EXPECT_EQ(ours(u"%hs", narrow_none), "(null)");
    EXPECT_EQ(ours(u"[%8s]", none), "[  (null)]");
    // Precision cuts the (null) text like any other: .3 leaves (nu.
    EXPECT_EQ(ours(u"[%.3s]", none), "[(nu]");
}

TEST(WideFormat, UnknownConversionsAreCopiedAsWritten) {
    EXPECT_EQ(ours(u"%q"), "%q");
    EXPECT_EQ(ours(u"%5q|%d", 7), "%5q|7") << "an unknown conversion takes no argument";
    // An 'l' before an unknown letter is copied along with it, and the following %hd still takes
    // the first argument.
    EXPECT_EQ(ours(u"%lq %hd", 3), "%lq 3");
    EXPECT_EQ(ours(u"50%"), "50%");
    // A lone or unfinished % at the end of the format is copied as written.
    EXPECT_EQ(ours(u"x%-"), "x%-");
    // %-5% prints a single percent sign, ignoring the flag and width.
    EXPECT_EQ(ours(u"%-5%|"), "%|");
}

struct BoundCase {
    size_t count;
    int returned;
    const char *text;  // what the buffer holds
};

TEST(WideFormat, SwprintfFailsWhenTheTextDoesNotFitButStillTerminates) {
    // count includes the terminator: 12345 needs 6 units, so counts 6 and 7 return 5, while 5, 2
    // and 1 return -1 yet keep count-1 digits followed by a zero.
    const BoundCase cases[] = {{7, 5, "12345"}, {6, 5, "12345"}, {5, -1, "1234"}, {2, -1, "1"}, {1, -1, ""}};
    for (const auto &c : cases) {
        std::vector<wchar_t> buffer(8, 0x7E7E);
        int returned = swprintf(buffer.data(), c.count, L"%d", 12345);
        EXPECT_EQ(returned, c.returned) << "count " << c.count;
        // wide_view reads up to the terminator, so matching text also proves a zero was written.
        EXPECT_EQ(ce::utf16_to_utf8(ce::wide_view(buffer.data())), c.text) << "count " << c.count;
        // buffer[count] is the first unit outside the given room and must still hold its fill.
        EXPECT_EQ(buffer[c.count], 0x7E7E) << "count " << c.count << ": wrote past the count";
    }
    wchar_t untouched[2] = {0x7E7E, 0x7E7E};
    // A count of 0 fails with -1 and leaves no room even for a terminator.
    EXPECT_EQ(swprintf(untouched, 0, L"%d", 1), -1);
    EXPECT_EQ(untouched[0], 0x7E7E) << "a count of 0 writes nothing";
}

TEST(WideFormat, WsprintfStopsAt1024UnitsWithTheTerminator) {
    const Text long_text(std::string(2000, 'a').c_str());
    struct Case {
        const char16_t *format;
        int expected;
    };
    // 2000 characters exceed the cap: %s and %3000s stop at 1023 text units with the terminator at
    // index 1023, while precisions under the cap are honoured.
    for (auto [format, expected] : {Case{u"%s", 1023}, {u"%.1023s", 1023}, {u"%.1022s", 1022}, {u"%3000s", 1023}}) {
        std::vector<wchar_t> buffer(1100, 0x7E7E);
        const std::string shown = ce::utf16_to_utf8(format);
        EXPECT_EQ(wsprintfW(buffer.data(), wide(format), for_ours(long_text)), expected) << shown;
        EXPECT_EQ(buffer[static_cast<size_t>(expected)], 0) << shown << ": not terminated after the text";
        EXPECT_EQ(buffer[1024], 0x7E7E) << shown << ": wrote beyond 1024 units";
    }
}

// Wraps the va_list form of ce::format_wide behind a variadic call.
std::u16string format_wide(const char16_t *format, ...) {
    va_list args;
    va_start(args, format);
    std::u16string text = ce::format_wide(format, args);
    va_end(args);
    return text;
}

TEST(WideFormat, CoreHasNoLimit) {
    // A 3000-wide field is 3000 units, and '|' plus end makes 3004; the nine from index 2995 are
    // four spaces, 5, | and end.
    std::u16string text = format_wide(u"%3000d|%s", 5, L"end");
    ASSERT_EQ(text.size(), 3004u);
    EXPECT_EQ(ce::utf16_to_utf8(text.substr(2995)), "    5|end");
}

}  // namespace
