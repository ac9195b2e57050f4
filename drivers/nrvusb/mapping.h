// From raw panel coordinates to screen pixels.
#pragma once

#include <cstdint>
#include <optional>

#include "calib_text.h"

namespace ce::nrvusb {

struct ScreenSize {
    int width = 0;
    int height = 0;
    bool valid() const { return width > 0 && height > 0; }
};

struct ScreenPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const ScreenPoint &, const ScreenPoint &) = default;
};

// An affine map from raw points to screen fractions (0 at the left/top edge, 1 at the right/bottom edge),
// kept around the centre of its raw points so that large raw values lose no precision. Being independent
// of the screen's size, it survives a change of resolution.
class Mapping {
public:
    // Linear from the range: min -> 0, max -> 1 on each axis (min > max mirrors the axis).
    // The range must have extent on both axes; parse_calib_text guarantees that.
    static Mapping from_range(const TouchRange &range);

    // Least-squares fit of the record's four corners onto the screen's corners, so that mirrored and
    // exchanged raw axes come out right. nullopt when the corners do not span an area (all equal, or all
    // on one line): no map would follow from them.
    static std::optional<Mapping> from_record(const CALIBDATA &record);

    // The pixel for a raw point, clamped to the screen. The screen must be valid.
    ScreenPoint to_screen(std::int32_t raw_x, std::int32_t raw_y, ScreenSize screen) const;

private:
    double raw_x0_ = 0, raw_y0_ = 0;  // the raw centre
    double u0_ = 0, ux_ = 0, uy_ = 0;  // screen X fraction = u0 + ux*dx + uy*dy
    double v0_ = 0, vx_ = 0, vy_ = 0;  // screen Y fraction = v0 + vx*dx + vy*dy
};

}  // namespace ce::nrvusb
