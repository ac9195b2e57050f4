/*
 * Checks the driver key's Calib text both ways. It parses text into an optional TouchRange; the
 * cases cover blanks, signs, prefixes, a NUL inside the text, a value too wide for 32 bits and an
 * axis with no extent. It formats ranges into seven fields and reads each one back to the same
 * range. It also derives a range from a calibration record, ordering each axis.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "calib_text.h"
#include "kernel/text.h"

namespace {

using ce::nrvusb::TouchRange;

// Gives "nothing" for an absent range, so failure messages can name both an expected and a parsed
// result.
std::string show(const std::optional<TouchRange> &range) {
    if (!range) return "nothing";
    // appended, not "{" + std::to_string(...): GCC 12 at -O3 warns about that falsely (-Wrestrict)
    return std::string("{").append(std::to_string(range->min_x)) + ", " + std::to_string(range->min_y) + ", " +
           std::to_string(range->max_x) + ", " + std::to_string(range->max_y) + "}";
}

struct ParseCase {
    std::u16string text;
    std::optional<TouchRange> range;
};

// Fields read as hexadecimal with or without the prefix ("12" gives 0x12). Leading blanks and text
// after the fourth field are accepted. A 32-bit pattern such as 0xFFFFFFB5 reads as the negative
// value -75.
TEST(CalibText, ParsesTheWayTheToolsScanIt) {
    const ParseCase cases[] = {
        {u"0x0000,0x0000,0x2EC0,0x2EC0,0x0000,0x0000,0x0000", TouchRange{0, 0, 0x2EC0, 0x2EC0}},
        {u"12,34,0x1FFF,0x1fff", TouchRange{0x12, 0x34, 0x1FFF, 0x1FFF}},
        {u"0X2ec0,0x0,0,0x2EC0", TouchRange{0x2EC0, 0, 0, 0x2EC0}},  // a mirrored range stays mirrored
        {u" 0x10,\t0x20,\n0x30, 0x40", TouchRange{0x10, 0x20, 0x30, 0x40}},
        {u"0x1,0x2,0x3,0x4 and anything after the fourth field", TouchRange{1, 2, 3, 4}},
        {u"0xFFFFFFB5,-0x10,+0x100,0x7FFFFFFF", TouchRange{-75, -16, 0x100, 0x7FFFFFFF}},
        {u"0x10 ,0x20,0x30,0x40", std::nullopt},  // a blank before the comma ends the reading
        {u"0x10,0x20,0x30", std::nullopt},
        {u"", std::nullopt},
        {u"zz,0x20,0x30,0x40", std::nullopt},
        {u"0x,0x20,0x30,0x40", std::nullopt},
        {std::u16string(u"0x10,0x20\0,0x30,0x40", 20), std::nullopt},  // the text ends at its NUL
        {u"0x100000000,0x20,0x30,0x40", std::nullopt},
        {u"0x10,0x20,0x10,0x40", std::nullopt},  // no extent on X
        {u"0x10,0x20,0x30,0x20", std::nullopt},  // no extent on Y
    };
    for (const ParseCase &c : cases) {
        // The text may hold a NUL, as one case does; the reading must stop there.
        const auto range = ce::nrvusb::parse_calib_text(c.text);
        EXPECT_EQ(range, c.range) << "\"" << ce::utf16_to_utf8(c.text) << "\": expected " << show(c.range) << ", got "
                                  << show(range);
    }
}

// Negative values come out as eight-digit 32-bit patterns (-75 as 0xFFFFFFB5). The last three
// fields are always 0x0000.
TEST(CalibText, FormatsSevenFieldsOfAtLeastFourUpperCaseDigitsAndReadsBack) {
    const struct {
        TouchRange range;
        const char *text;
    } cases[] = {
        {{0, 0, 0x2EC0, 0x2EC0}, "0x0000,0x0000,0x2EC0,0x2EC0,0x0000,0x0000,0x0000"},
        {{0x12, 0x34, 0xabc, 0xABCDE}, "0x0012,0x0034,0x0ABC,0xABCDE,0x0000,0x0000,0x0000"},
        {{-75, -85, 305, 295}, "0xFFFFFFB5,0xFFFFFFAB,0x0131,0x0127,0x0000,0x0000,0x0000"},
    };
    for (const auto &c : cases) {
        const std::u16string text = ce::nrvusb::format_calib_text(c.range);
        EXPECT_EQ(ce::utf16_to_utf8(text), c.text);
        // Reading the formatted text back must give the same range, so a stored Calib text reloads
        // unchanged.
        EXPECT_EQ(ce::nrvusb::parse_calib_text(text), c.range) << "read back \"" << c.text << "\" as "
                                                               << show(ce::nrvusb::parse_calib_text(text));
    }
}

// The record's X edges are mirrored (400 on the left, 0 on the right), yet the range takes the
// smaller value of each pair as its minimum, unlike parsing, which keeps a mirrored text mirrored.
TEST(CalibText, RangeOfARecordOrdersEachAxis) {
    CALIBDATA record{};
    record.xLeft = 400;
    record.xRight = 0;
    record.yTop = -85;
    record.yBottom = 295;
    const TouchRange range = ce::nrvusb::range_of_record(record);
    EXPECT_EQ(range, (TouchRange{0, -85, 400, 295})) << "got " << show(range);
}

}  // namespace
