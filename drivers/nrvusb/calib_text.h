// The "Calib" registry text: seven comma-separated hexadecimal fields, of which the first four are the
// touch range (minimum X, minimum Y, maximum X, maximum Y) in raw units.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <windows.h>

#include "touchdrv.h"

namespace ce::nrvusb {

// Raw values at the screen's left/top (min) and right/bottom (max) edges. Fields are read as unsigned
// 32-bit numbers and taken as signed raw values, so 0xFFFFFFB5 is -75.
struct TouchRange {
    std::int32_t min_x = 0;
    std::int32_t min_y = 0;
    std::int32_t max_x = 0;
    std::int32_t max_y = 0;
    friend bool operator==(const TouchRange &, const TouchRange &) = default;
};

// What the loader writes: "0x0000,0x0000,0x2EC0,0x2EC0,0x0000,0x0000,0x0000".
inline constexpr TouchRange kDefaultRange{0, 0, 0x2EC0, 0x2EC0};

// Reads the text as "%x,%x,%x,%x,%x,%x,%x" would: blanks before a number, an optional sign and 0x prefix,
// hex digits of either case, each comma right after its number; a NUL ends the text. The range needs the
// first four fields; nullopt when one is missing, wider than 32 bits, or when an axis has no extent
// (min == max), which could not be mapped onto the screen.
std::optional<TouchRange> parse_calib_text(std::u16string_view text);

// Seven fields, each "0x%04X": the range and three zero fields, as the loader writes them.
std::u16string format_calib_text(const TouchRange &range);

// The range a calibration record describes, as a settings display expects it: the smaller and larger of
// xLeft/xRight and of yTop/yBottom. (With exchanged axes those edge words belong to the other screen
// axis, but they still span the raw range of each raw axis.)
TouchRange range_of_record(const CALIBDATA &record);

}  // namespace ce::nrvusb
