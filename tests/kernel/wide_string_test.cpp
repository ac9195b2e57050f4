/*
 * Tests the kernel's wide-string routines: length, exact and case-folded comparison, copying,
 * concatenation and their bounded forms. Each string is written as a char16_t literal and handed
 * over as wchar_t units, so the tests count in 16-bit UTF-16 units. Comparison results are reduced
 * to their sign before they are checked. Writes go into a Buffer whose writable part is fenced by
 * guard units, so the tests can show exactly which units a call changed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cewchar.h"
#include "kernel/text.h"

namespace {

// Turns a result back into UTF-8 so that expectations can be written as ordinary narrow literals.
std::string utf8(const wchar_t *s) { return ce::utf16_to_utf8(ce::wide_view(s)); }

// Reinterprets the literal in place, which relies on wchar_t having the same 16-bit units as
// char16_t.
const wchar_t *wide(const char16_t *s) { return reinterpret_cast<const wchar_t *>(s); }

// Maps any comparison result to -1, 0 or 1; for example, -37 gives 0 - 1 = -1. Tests then match
// only the order and never the magnitude.
int sign(int v) { return (v > 0) - (v < 0); }

// A buffer with guard units around the part the function may write.
class Buffer {
public:
    static constexpr wchar_t kGuard = 0x7E7E;
    // Holds size + 2 units, with a guard at each end. Every unit starts as kGuard, so a unit the
    // call never wrote still reads 0x7E7E.
    explicit Buffer(size_t size) : units_(size + 2, kGuard) {}
    // Skips the front guard, so index 0 of the writable part is units_[1].
    wchar_t *data() { return units_.data() + 1; }
    bool guards_intact() const { return units_.front() == kGuard && units_.back() == kGuard; }
    // Units of the writable part as numbers, so a test can show exactly what landed where.
    std::vector<unsigned> units() const { return {units_.begin() + 1, units_.end() - 1}; }

private:
    std::vector<wchar_t> units_;
};

TEST(WideString, LengthCountsUnits) {
    EXPECT_EQ(wcslen(wide(u"")), 0u);
    EXPECT_EQ(wcslen(wide(u"abc")), 3u);
    EXPECT_EQ(wcslen(wide(u"Größe")), 5u);
    EXPECT_EQ(wcslen(wide(u"a\U0001F600b")), 4u) << "a surrogate pair is two units";
}

struct CompareCase {
    const char16_t *a;
    const char16_t *b;
    size_t n;
    int exact;   // sign of wcscmp / wcsncmp
    int folded;  // sign of _wcsicmp / _wcsnicmp
};

// Marks cases that compare whole strings: only these also run wcscmp and _wcsicmp.
constexpr size_t kAll = static_cast<size_t>(-1);

// For the '[' case: exactly, 0x5B is above 'A' (0x41), giving 1. Folded, 'A' becomes 0x61, which
// is above 0x5B, giving -1.
const CompareCase kCompareCases[] = {
    {u"", u"", kAll, 0, 0},
    {u"abc", u"abc", kAll, 0, 0},
    {u"abc", u"abd", kAll, -1, -1},
    {u"abd", u"abc", kAll, 1, 1},
    {u"ab", u"abc", kAll, -1, -1},
    {u"abc", u"ab", kAll, 1, 1},
    {u"ABC", u"abc", kAll, -1, 0},
    {u"Hello", u"hELLO", kAll, -1, 0},
    {u"a", u"\xFFFF", kAll, -1, -1},  // units compare unsigned
    {u"\xE9t\xE9", u"\xC9T\xC9", kAll, 1, 0},  // Latin-1 letters fold
    {u"\xF7", u"\xD7", kAll, 1, 1},  // the multiplication and division signs are not letters
    {u"\x0101", u"\x0100", kAll, 1, 1},  // beyond Latin-1 nothing folds
    {u"[", u"A", kAll, 1, -1},  // '[' sits between the cases: folding to lower puts it before 'a'
    {u"abcX", u"abcY", 3, 0, 0},
    {u"abcX", u"ABCY", 4, 1, -1},
    {u"abc", u"abd", 0, 0, 0},
    {u"ab", u"ab", 10, 0, 0},  // n beyond the terminators
    {u"ab", u"abc", 10, -1, -1},
};

TEST(WideString, ComparisonsOrderAndFoldAsExpected) {
    for (const auto &c : kCompareCases) {
        const std::string what = "a=\"" + ce::utf16_to_utf8(c.a) + "\" b=\"" + ce::utf16_to_utf8(c.b) + "\"";
        if (c.n == kAll) {
            EXPECT_EQ(sign(wcscmp(wide(c.a), wide(c.b))), c.exact) << "wcscmp " << what;
            EXPECT_EQ(sign(_wcsicmp(wide(c.a), wide(c.b))), c.folded) << "_wcsicmp " << what;
        }
        // For whole-string cases, n = 100 is longer than every string in the table, so each
        // bounded call must agree with its unbounded form.
        size_t n = c.n == kAll ? 100 : c.n;
        EXPECT_EQ(sign(wcsncmp(wide(c.a), wide(c.b), n)), c.exact) << "wcsncmp n=" << n << " " << what;
        EXPECT_EQ(sign(_wcsnicmp(wide(c.a), wide(c.b), n)), c.folded) << "_wcsnicmp n=" << n << " " << what;
    }
}

TEST(WideString, CopyAndConcatenateReturnTheDestination) {
    Buffer buffer(16);
    // "Größe" plus its terminator takes 6 of the 16 units. After " 12" is appended, 9 units are
    // used, which still leaves the guards alone.
    EXPECT_EQ(wcscpy(buffer.data(), wide(u"Größe")), buffer.data());
    EXPECT_EQ(utf8(buffer.data()), "Größe");
    EXPECT_EQ(wcscat(buffer.data(), wide(u" 12")), buffer.data());
    EXPECT_EQ(utf8(buffer.data()), "Größe 12");
    EXPECT_EQ(wcscat(buffer.data(), wide(u"")), buffer.data());
    EXPECT_EQ(utf8(buffer.data()), "Größe 12");
    EXPECT_TRUE(buffer.guards_intact());
}

struct BoundedCopyCase {
    const char16_t *src;
    size_t n;
    std::vector<unsigned> expected;  // all 6 units of the buffer after the call; 0x7E7E is untouched
};

// wcsncpy writes exactly n units. A shorter source is padded with zeros ("ab" with n = 5 gives a b
// 0 0 0). A source of n or more units is copied with no terminator. n = 0 writes nothing.
TEST(WideString, BoundedCopyPadsWithZerosAndLeavesLongSourcesUnterminated) {
    const BoundedCopyCase cases[] = {
        {u"ab", 5, {'a', 'b', 0, 0, 0, 0x7E7E}},
        {u"abcdef", 3, {'a', 'b', 'c', 0x7E7E, 0x7E7E, 0x7E7E}},
        {u"abc", 3, {'a', 'b', 'c', 0x7E7E, 0x7E7E, 0x7E7E}},
        {u"abc", 0, {0x7E7E, 0x7E7E, 0x7E7E, 0x7E7E, 0x7E7E, 0x7E7E}},
        {u"", 2, {0, 0, 0x7E7E, 0x7E7E, 0x7E7E, 0x7E7E}},
    };
    for (const auto &c : cases) {
        Buffer buffer(6);
        EXPECT_EQ(wcsncpy(buffer.data(), wide(c.src), c.n), buffer.data());
        EXPECT_EQ(buffer.units(), c.expected) << "wcsncpy(\"" << ce::utf16_to_utf8(c.src) << "\", " << c.n << ")";
        EXPECT_TRUE(buffer.guards_intact());
    }
}

struct BoundedConcatenateCase {
    const char16_t *src;
    size_t n;
    std::vector<unsigned> expected;  // all 6 units after "x" was concatenated with src
};

// wcsncat appends at most n units and then one terminator, so it can write n + 1 units after the
// existing text. For "x" plus 3 units of "abcdef", that is x a b c 0, which uses 5 of the 6 units.
TEST(WideString, BoundedConcatenateAlwaysTerminates) {
    const BoundedConcatenateCase cases[] = {
        {u"abcdef", 3, {'x', 'a', 'b', 'c', 0, 0x7E7E}},
        {u"ab", 4, {'x', 'a', 'b', 0, 0x7E7E, 0x7E7E}},
        {u"ab", 0, {'x', 0, 0x7E7E, 0x7E7E, 0x7E7E, 0x7E7E}},
    };
    for (const auto &c : cases) {
        Buffer buffer(6);
        // Fills units 0 and 1 with 'x' and a terminator; the rest stay as guards until wcsncat
        // writes.
        wcscpy(buffer.data(), wide(u"x"));
        EXPECT_EQ(wcsncat(buffer.data(), wide(c.src), c.n), buffer.data());
        EXPECT_EQ(buffer.units(), c.expected) << "wcsncat(\"x\", \"" << ce::utf16_to_utf8(c.src) << "\", " << c.n << ")";
        EXPECT_TRUE(buffer.guards_intact());
    }
}

}  // namespace
