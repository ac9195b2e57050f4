/*
 * Builds the raw-to-fraction Mapping either from a calibration range, as one scale per axis, or
 * from a four-corner record, as a least-squares affine fit. to_screen then turns a raw point into
 * a pixel for the screen size it is given. Both builders keep coordinates relative to a raw origin
 * and leave pixels to the last step, so one mapping serves any resolution.
 */
#include "mapping.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ce::nrvusb {

namespace {

// Below this share of independent spread, the corners are taken as lying on one line.
constexpr double kMinIndependence = 1e-9;

int to_pixel(double fraction, int extent) {
    if (std::isnan(fraction)) return 0;
    // An 800-pixel axis maps fraction 1.0 to 800, which is clamped to 799; negative fractions go
    // to 0.
    const double pixel = std::clamp(fraction * extent, 0.0, static_cast<double>(extent - 1));
    return static_cast<int>(std::lround(pixel));
}

}  // namespace

Mapping Mapping::from_range(const TouchRange &range) {
    Mapping m;
    m.raw_x0_ = range.min_x;
    m.raw_y0_ = range.min_y;
    // The cross terms and the offsets stay 0. For the default range, ux = 1 / 11968, so raw 5984
    // lands on fraction 0.5.
    m.ux_ = 1.0 / (static_cast<double>(range.max_x) - range.min_x);
    m.vy_ = 1.0 / (static_cast<double>(range.max_y) - range.min_y);
    return m;
}

std::optional<Mapping> Mapping::from_record(const CALIBDATA &record) {
    struct Pair {
        POINT raw;
        double u, v;
    };
    const std::array<Pair, 4> pairs = {{{record.ptTopLeft, 0, 0},
                                        {record.ptBottomRight, 1, 1},
                                        {record.ptBottomLeft, 0, 1},
                                        {record.ptTopRight, 1, 0}}};
    // Raw values are any 32-bit numbers a caller sends; in doubles their sums and squares cannot overflow.
    double mean_x = 0, mean_y = 0;
    for (const Pair &p : pairs) {
        mean_x += p.raw.x / 4.0;
        mean_y += p.raw.y / 4.0;
    }
    double sxx = 0, sxy = 0, syy = 0, sxu = 0, syu = 0, sxv = 0, syv = 0;
    for (const Pair &p : pairs) {
        const double dx = p.raw.x - mean_x;
        const double dy = p.raw.y - mean_y;
        sxx += dx * dx;
        sxy += dx * dy;
        syy += dy * dy;
        // The screen fractions' mean is 0.5 on both axes.
        sxu += dx * (p.u - 0.5);
        syu += dy * (p.u - 0.5);
        sxv += dx * (p.v - 0.5);
        syv += dy * (p.v - 0.5);
    }
    // det is the determinant of the 2x2 normal equations; it falls to 0 when dx and dy are
    // proportional, that is when the corners lie on a line. Comparing it against sxx * syy makes
    // the test independent of the raw scale.
    const double det = sxx * syy - sxy * sxy;
    if (!(sxx > 0) || !(syy > 0) || !(det > kMinIndependence * sxx * syy)) return std::nullopt;

    Mapping m;
    m.raw_x0_ = mean_x;
    m.raw_y0_ = mean_y;
    m.u0_ = 0.5;
    // Solved by Cramer's rule. For corners at 0 and 11968 on both axes, sxy = 0 and syu = 0, which
    // gives ux = sxu / sxx = 1 / 11968 and uy = 0.
    m.ux_ = (syy * sxu - sxy * syu) / det;
    m.uy_ = (sxx * syu - sxy * sxu) / det;
    m.v0_ = 0.5;
    m.vx_ = (syy * sxv - sxy * syv) / det;
    m.vy_ = (sxx * syv - sxy * sxv) / det;
    // Huge or tiny raw spreads can still overflow or underflow a coefficient.
    for (double c : {m.ux_, m.uy_, m.vx_, m.vy_}) {
        if (!std::isfinite(c)) return std::nullopt;
    }
    return m;
}

ScreenPoint Mapping::to_screen(std::int32_t raw_x, std::int32_t raw_y, ScreenSize screen) const {
    const double dx = raw_x - raw_x0_;
    const double dy = raw_y - raw_y0_;
    return {to_pixel(u0_ + ux_ * dx + uy_ * dy, screen.width), to_pixel(v0_ + vx_ * dx + vy_ * dy, screen.height)};
}

}  // namespace ce::nrvusb
