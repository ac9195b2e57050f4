// Helpers of the GDI tests: memory device contexts that clean up, and pixel pictures that show
// what was expected and what came back.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "gwes/gdi/gdi.h"
#include "windows.h"
#include "wingdi.h"

namespace ce::gdi::test {

// A memory device context with its own width x height bitmap selected, filled with `fill`.
class MemoryDc {
public:
    MemoryDc(int width, int height, COLORREF fill = RGB(0, 0, 0)) {
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateCompatibleBitmap(dc_, width, height);
        old_ = SelectObject(dc_, bitmap_);
        if (fill != RGB(0, 0, 0)) {
            const RECT all{0, 0, width, height};
            HBRUSH brush = CreateSolidBrush(fill);
            FillRect(dc_, &all, brush);
            DeleteObject(brush);
        }
    }
    ~MemoryDc() {
        SelectObject(dc_, old_);
        DeleteDC(dc_);
        DeleteObject(bitmap_);
    }
    MemoryDc(const MemoryDc &) = delete;
    MemoryDc &operator=(const MemoryDc &) = delete;

    HDC dc() const { return dc_; }
    HBITMAP bitmap() const { return bitmap_; }
    Surface &surface() const { return *bitmap_surface(bitmap_); }
    COLORREF at(int x, int y) const { return colorref_from_pixel(surface().at(x, y)); }

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

// Selects an object for a scope and deletes it afterwards.
class Selected {
public:
    Selected(HDC dc, HGDIOBJ object) : dc_(dc), object_(object), old_(SelectObject(dc, object)) {}
    ~Selected() {
        SelectObject(dc_, old_);
        DeleteObject(object_);
    }
    Selected(const Selected &) = delete;
    Selected &operator=(const Selected &) = delete;

private:
    HDC dc_;
    HGDIOBJ object_;
    HGDIOBJ old_;
};

// Rows of '#' where `marked` holds and '.' elsewhere, for a rectangle of the surface.
inline std::string picture(const Surface &s, const Rect &area, const std::function<bool(int, int, Pixel)> &marked) {
    std::string out;
    for (int y = area.top; y < area.bottom; ++y) {
        out += '\n';
        for (int x = area.left; x < area.right; ++x) out += marked(x, y, s.at(x, y)) ? '#' : '.';
    }
    return out;
}

// Compares a surface with what a predicate says each pixel should be: the failure shows both
// pictures.
inline void expect_picture(const Surface &s, const Rect &area, Pixel ink,
                           const std::function<bool(int, int)> &expected, const std::string &what) {
    const std::string got = picture(s, area, [&](int, int, Pixel p) { return p == ink; });
    const std::string want = picture(s, area, [&](int x, int y, Pixel) { return expected(x, y); });
    EXPECT_EQ(got, want) << what << " (# = pixel of colour " << std::hex << ink << "); expected above, got below";
}

}  // namespace ce::gdi::test
