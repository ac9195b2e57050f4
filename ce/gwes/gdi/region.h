// A set of pixels as non-overlapping rectangles: clip regions and update regions.
#pragma once

#include <span>
#include <vector>

#include "gwes/gdi/geometry.h"

namespace ce::gdi {

// Kept in one canonical form: horizontal bands from top to bottom, each band's rectangles sorted
// from left to right and not touching, and no two touching bands with the same columns. Equal
// pixel sets therefore compare equal.
class Region {
public:
    Region() = default;
    explicit Region(const Rect &rect);
    // The union of any rectangles, overlapping or not.
    static Region from_rects(std::span<const Rect> rects);

    const std::vector<Rect> &rects() const { return rects_; }
    bool empty() const { return rects_.empty(); }
    // The smallest rectangle holding every pixel; empty for an empty region.
    Rect bounds() const;
    bool contains(int x, int y) const;

    Region united(const Region &other) const;
    Region intersected(const Region &other) const;
    Region subtracted(const Region &other) const;
    Region offset(int dx, int dy) const;

    friend bool operator==(const Region &, const Region &) = default;

private:
    enum class Op { unite, intersect, subtract };
    static Region combine(const Region &a, const Region &b, Op op);

    std::vector<Rect> rects_;
};

}  // namespace ce::gdi
