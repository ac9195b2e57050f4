// The calibration record from four raw touches: every panel shape the computation must handle, and raw
// values at the ends of the 32-bit range, where differences and sums are formed without overflow and
// the extrapolated corners are clamped to the range.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>

#include "calibdata.h"

namespace {

// The ends of the 32-bit range that raw values may reach; the last four cases build their touches
// from them, so that differences between touches and sums of corners need more than 32 bits.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

using Words = std::array<std::int32_t, 14>;

// One row of the table: four captured touches and the whole record expected from them, compared
// word by word with the record's memory.
struct Case {
    const char *what;
    POINT points[CALIB_POINTS];  // capture order: top left, bottom right, bottom left, top right
    // Record order: the four edges, the two reserved words (always 0 here), then the corners top
    // left, bottom right, bottom left and top right, each as x then y.
    Words expected;
};

// Prints every word after a blank, so a failure shows both whole records one above the other.
std::string text_of(const Words &words) {
    std::ostringstream out;
    for (std::int32_t w : words) out << ' ' << w;
    return out.str();
}

// Corners lie half the difference between touches, truncated, beyond them: 100 and 301 differ by
// 201, giving h = 100 and corners 0 and 401. Edges average two corners toward zero: in the uneven
// case the top-left and bottom-left X values, 2 and -3, give -0.5, stored as 0.
const Case kCases[] = {
    {"ideal panel", {{100, 100}, {300, 300}, {100, 300}, {300, 100}},
     {0, 0, 400, 400, 0, 0, 0, 0, 400, 400, 0, 400, 400, 0}},
    {"uneven touches, edges truncated toward zero", {{101, 123}, {300, 330}, {99, 327}, {304, 119}},
     {0, 17, 402, 432, 0, 0, 2, 20, 399, 433, -3, 431, 406, 15}},
    {"negative extrapolations", {{10, 10}, {200, 200}, {30, 200}, {220, 10}},
     {-75, -85, 305, 295, 0, 0, -85, -85, 295, 295, -65, 295, 315, -85}},
    {"X mirrored", {{300, 100}, {100, 300}, {300, 300}, {100, 100}},
     {400, 0, 0, 400, 0, 0, 400, 0, 0, 400, 400, 400, 0, 0}},
    {"axes exchanged", {{100, 100}, {300, 300}, {300, 100}, {100, 300}},
     {0, 0, 400, 400, 0, 0, 0, 0, 400, 400, 400, 0, 0, 400}},
    {"equal values in a pair give 0 and 8191, which are averaged", {{100, 101}, {102, 100}, {5, 5}, {5, 9}},
     {49, 56, 4147, 51, 0, 0, 99, 101, 103, 100, 0, 3, 8191, 11}},
    {"odd difference, both directions: h = 100", {{100, 301}, {301, 100}, {100, 100}, {301, 301}},
     {0, 401, 401, 0, 0, 0, 0, 401, 401, 0, 0, 0, 401, 401}},
    {"difference of 1: h = 0, the corners are the touches", {{100, 100}, {101, 101}, {101, 100}, {100, 101}},
     {100, 100, 101, 101, 0, 0, 100, 100, 101, 101, 101, 100, 100, 101}},
    {"both ends of the range: every corner clamped", {{kMin, kMax}, {kMax, kMin}, {kMin, kMin}, {kMax, kMax}},
     {kMin, kMax, kMax, kMin, 0, 0, kMin, kMax, kMax, kMin, kMin, kMin, kMax, kMax}},
    {"corners reach the ends exactly, edge sums exceed 32 bits",
     {{kMax - 300, kMin + 300}, {kMax - 100, kMin + 100}, {kMax - 300, kMin + 100}, {kMax - 100, kMin + 300}},
     {kMax - 400, kMin + 400, kMax, kMin, 0, 0, kMax - 400, kMin + 400, kMax, kMin, kMax - 400, kMin, kMax,
      kMin + 400}},
    {"one step past the ends, and a difference of 2^31",
     {{kMax - 2, kMin + 2}, {kMax, kMin}, {kMin, 0}, {0, kMin}},
     {-2, -536870910, 1610612735, kMin, 0, 0, kMax - 3, kMin + 3, kMax, kMin, kMin, 1073741824, 1073741824, kMin}},
    {"negative odd edge sums truncate toward zero", {{kMin, -5}, {0, kMax}, {-5, kMin}, {kMax, 0}},
     {-1610612739, -1610612739, 1610612735, 1610612735, 0, 0, kMin, -1073741831, 1073741824, kMax, -1073741831,
      kMin, kMax, 1073741824}},
};

// Every case starts from a zeroed record, so its reserved words must come back 0.
TEST(ComputeCalibData, RecordOfEveryPanelShapeAndRangeEnd) {
    for (const Case &c : kCases) {
        CALIBDATA record;
        std::memset(&record, 0, sizeof record);
        ComputeCalibData(c.points, &record);
        Words got;
        // Reads the record as 14 words; this relies on the 56-byte layout that touchdrv.h checks
        // at build time.
        std::memcpy(got.data(), &record, sizeof record);
        EXPECT_EQ(got, c.expected) << c.what << "\n  expected" << text_of(c.expected) << "\n  got     "
                                   << text_of(got);
    }
}

// The record is cleared by the caller; the computation leaves the reserved words alone.
TEST(ComputeCalibData, LeavesTheReservedWordsAsTheyWere) {
    // Nonzero marks in the reserved words would show any write to them.
    CALIBDATA record;
    std::memset(&record, 0, sizeof record);
    record.reserved[0] = 0x11;
    record.reserved[1] = 0x22;
    ComputeCalibData(kCases[0].points, &record);
    EXPECT_EQ(record.reserved[0], 0x11) << "reserved word 4 written";
    EXPECT_EQ(record.reserved[1], 0x22) << "reserved word 5 written";
}

}  // namespace
