// Integer rectangles and points in pixels: right and bottom edges are exclusive, as on the device.
#pragma once

#include <algorithm>

#include "windef.h"

namespace ce::gdi {

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point &, const Point &) = default;
};

// Left and top are inclusive, right and bottom exclusive: {2, 3, 5, 7} covers columns 2 to 4 and
// rows 3 to 6, width 3 and height 4.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    static Rect from_size(int x, int y, int width, int height) { return {x, y, x + width, y + height}; }
    static Rect from_win32(const RECT &r) { return {r.left, r.top, r.right, r.bottom}; }
    RECT to_win32() const { return RECT{left, top, right, bottom}; }

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    // Also true for zero width or height.
    bool empty() const { return right <= left || bottom <= top; }
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    Rect offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    // Gives right < left or bottom < top when the two do not overlap, which empty() then reports
    // as no area.
    Rect intersect(const Rect &o) const {
        return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
    }
    friend bool operator==(const Rect &, const Rect &) = default;
};

}  // namespace ce::gdi
