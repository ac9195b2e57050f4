// MulDiv, which the dialog manager scales dialog units with, and _vsnwprintf, which the class
// library formats CString with: both as Windows' own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <iterator>
#include <string>

#include "windows.h"

namespace {

TEST(MulDiv, RoundsHalfAwayFromZeroThrough64Bits) {
    struct Case {
        int number, numerator, denominator, expected;
    } const cases[] = {
        {1, 7, 4, 2},          // 1.75
        {3, 15, 8, 6},         // 5.625
        {5, 7, 4, 9},          // 8.75
        {37, 15, 8, 69},       // 69.375
        {2, 7, 4, 4},          // 3.5: half goes up
        {-2, 7, 4, -4},        // and down below zero
        {2, -7, 4, -4},
        {2, 7, -4, -4},
        {-2, -7, -4, -4},
        {0, 7, 4, 0},
        {65536, 65536, 65536, 65536},  // the product needs 64 bits
        {0x7FFFFFFF, 2, 2, 0x7FFFFFFF},
        {0x7FFFFFFF, 2, 1, -1},        // does not fit
        {5, 7, 0, -1},                 // no denominator
    };
    for (const Case &c : cases)
        EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.expected)
            << "MulDiv(" << c.number << ", " << c.numerator << ", " << c.denominator << ")";
}

int format(wchar_t *buffer, size_t count, const wchar_t *pattern, ...) {
    va_list args;
    va_start(args, pattern);
    int written = _vsnwprintf(buffer, count, pattern, args);
    va_end(args);
    return written;
}

TEST(VsnwPrintf, CountsAndTerminatesAsMicrosoftsLibrary) {
    struct Case {
        size_t count;
        int result;
        std::u16string text;  // what the buffer holds, up to count characters
        bool terminated;
    } const cases[] = {
        {10, 6, u"ab 123", true},   // room to spare
        {7, 6, u"ab 123", true},    // exactly room for the terminator
        {6, 6, u"ab 123", false},   // the text fits, its terminator does not
        {4, -1, u"ab 1", false},    // cut
        {0, -1, u"", false},
    };
    for (const Case &c : cases) {
        wchar_t buffer[12];
        std::fill(std::begin(buffer), std::end(buffer), L'#');
        EXPECT_EQ(format(buffer, c.count, L"%s %d", L"ab", 123), c.result) << "count " << c.count;
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(buffer), c.text.size()), c.text) << "count " << c.count;
        EXPECT_EQ(buffer[c.text.size()] == 0, c.terminated) << "count " << c.count;
    }
}

}  // namespace
