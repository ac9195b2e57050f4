// Drawing calls at the Win32 edge: shapes, lines, block copies, pixels, colours and modes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "gwes/gdi/api_support.h"
#include "wingdi.h"

namespace ce::gdi {

namespace {

// The classic Windows CE scheme, by index.
constexpr std::array<COLORREF, 29> kSystemColors = {
    RGB(192, 192, 192),  // scroll bar
    RGB(0, 128, 128),    // desktop
    RGB(0, 0, 128),      // active caption
    RGB(128, 128, 128),  // inactive caption
    RGB(192, 192, 192),  // menu
    RGB(255, 255, 255),  // window
    RGB(0, 0, 0),        // window frame
    RGB(0, 0, 0),        // menu text
    RGB(0, 0, 0),        // window text
    RGB(255, 255, 255),  // caption text
    RGB(192, 192, 192),  // active border
    RGB(192, 192, 192),  // inactive border
    RGB(128, 128, 128),  // application workspace
    RGB(0, 0, 128),      // highlight
    RGB(255, 255, 255),  // highlight text
    RGB(192, 192, 192),  // button face
    RGB(128, 128, 128),  // button shadow
    RGB(128, 128, 128),  // grey text
    RGB(0, 0, 0),        // button text
    RGB(192, 192, 192),  // inactive caption text
    RGB(255, 255, 255),  // button highlight
    RGB(0, 0, 0),        // 3-D dark shadow
    RGB(223, 223, 223),  // 3-D light
    RGB(0, 0, 0),        // tooltip text
    RGB(255, 255, 225),  // tooltip background
    RGB(192, 192, 192),  // static
    RGB(0, 0, 0),        // static text
    RGB(0, 0, 128),      // active caption gradient
    RGB(128, 128, 128),  // inactive caption gradient
};

// Clears SYS_COLOR_INDEX_FLAG so an index maps to the same slot with or without the flag, then
// accepts only slots 0 to 28. For example, 5 gives 5, while 29 or anything below zero gives -1.
int color_slot(int index) {
    const int slot = index & ~SYS_COLOR_INDEX_FLAG;
    return slot >= 0 && slot < static_cast<int>(kSystemColors.size()) ? slot : -1;
}

// FillRect and window classes take a system colour index + 1 in place of a brush.
std::shared_ptr<Brush> brush_for(HBRUSH hbr) {
    // A handle value whose low bits (ignoring the flag) fall in 1..29 is read as a colour index +
    // 1, so value 6 gives a solid brush of index 5. Zero and every other value are looked up as
    // real brush handles, and a failed look-up sets ERROR_INVALID_HANDLE.
    const auto value = reinterpret_cast<std::uintptr_t>(hbr);
    if (value > 0 && (value & ~static_cast<std::uintptr_t>(SYS_COLOR_INDEX_FLAG)) <= kSystemColors.size()) {
        COLORREF color = 0;
        // Builds a new solid brush on each call rather than handing out the lasting brush from
        // GetSysColorBrush.
        if (system_color(static_cast<int>(value - 1), &color)) return Brush::solid(color);
    }
    return find_object<Brush>(hbr);
}

// Each value must lie strictly between -kMaxCoordinate and kMaxCoordinate. An empty list passes.
bool valid_coordinates(std::initializer_list<int> values) {
    return std::all_of(values.begin(), values.end(), [](int v) { return v > -kMaxCoordinate && v < kMaxCoordinate; });
}

// Only these nine raster operation codes are supported. Any other code gives nullopt, which BitBlt
// reports as ERROR_INVALID_PARAMETER.
std::optional<BlitOp> blit_op(DWORD rop) {
    switch (rop) {
    case SRCCOPY:
        return BlitOp::src_copy;
    case SRCPAINT:
        return BlitOp::src_paint;
    case SRCAND:
        return BlitOp::src_and;
    case SRCINVERT:
        return BlitOp::src_invert;
    case NOTSRCCOPY:
        return BlitOp::not_src_copy;
    case PATCOPY:
        return BlitOp::pat_copy;
    case DSTINVERT:
        return BlitOp::dst_invert;
    case BLACKNESS:
        return BlitOp::blackness;
    case WHITENESS:
        return BlitOp::whiteness;
    default:
        return std::nullopt;
    }
}

}  // namespace

// On a rejected index, *color is left unchanged and false is returned.
bool system_color(int index, COLORREF *color) {
    const int slot = color_slot(index);
    if (slot < 0) return false;
    *color = kSystemColors[static_cast<std::size_t>(slot)];
    return true;
}

}  // namespace ce::gdi

using namespace ce::gdi;

// The outline takes the pen's width inside the rectangle; the interior is the brush's. With no
// pen the filled area loses its last column and row, as on the device.
BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    auto dc = find_dc(hdc);
    if (!dc) return FALSE;
    if (!valid_coordinates({left, top, right, bottom})) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Reversed corners are normalised, so (10, 10, 0, 0) draws the same as (0, 0, 10, 10).
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    dc->draw([&](const Canvas &canvas, const DcState &state) {
        const Rect box{left, top, right, bottom};
        const bool outlined = state.pen && state.pen->draws();
        // The default interior without a pen, one column and one row short of the box.
        Rect inside{left, top, right - 1, bottom - 1};
        if (outlined) {
            // A zero-width pen still draws one pixel wide. Each of the four bands is clamped to
            // the box, so a pen wider than half the box covers the whole box instead of producing
            // inverted bands.
            const int w = std::max(state.pen->width(), 1);
            const Pixel ink = pixel_from_colorref(state.pen->color());
            canvas.fill({left, top, right, std::min(top + w, bottom)}, ink);
            canvas.fill({left, std::max(bottom - w, top), right, bottom}, ink);
            canvas.fill({left, top, std::min(left + w, right), bottom}, ink);
            canvas.fill({std::max(right - w, left), top, right, bottom}, ink);
            // With a pen the interior shrinks by w on every side. For example, box (0, 0, 10, 10)
            // with w = 2 leaves (2, 2, 8, 8); intersecting with the box below keeps the fill
            // inside the rectangle.
            inside = {left + w, top + w, right - w, bottom - w};
        }
        // A null brush (one that does not paint) leaves the interior untouched.
        if (state.brush && state.brush->paints() && !inside.empty()) {
            canvas.fill(inside.intersect(box), pixel_from_colorref(state.brush->color()));
        }
    });
    // Succeeds even when neither pen nor brush drew anything.
    return TRUE;
}

int WINAPI FillRect(HDC hDC, CONST RECT *lprc, HBRUSH hbr) {
    auto dc = find_dc(hDC);
    if (!dc) return 0;
    if (!lprc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Accepts a system colour index + 1 as well as a brush handle.
    auto brush = brush_for(hbr);
    if (!brush) return 0;
    // A null brush returns success without drawing.
    if (brush->paints()) {
        dc->draw([&](const Canvas &canvas, const DcState &) {
            // Unlike Rectangle, the rectangle is used as given, with no coordinate range check and
            // no corner swapping.
            canvas.fill(Rect::from_win32(*lprc), pixel_from_colorref(brush->color()));
        });
    }
    return 1;
}

BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt) {
    auto dc = find_dc(hdc);
    if (!dc) return FALSE;
    // The exchange returns the previous position; lppt is optional.
    const Point old = dc->with_state([&](DcState &state) { return std::exchange(state.position, Point{x, y}); });
    if (lppt) *lppt = POINT{old.x, old.y};
    return TRUE;
}

BOOL WINAPI LineTo(HDC hdc, int x, int y) {
    auto dc = find_dc(hdc);
    if (!dc) return FALSE;
    // The position moves even when the pen is null or missing, so the next LineTo starts from (x,
    // y).
    dc->draw([&](const Canvas &canvas, DcState &state) {
        if (state.pen && state.pen->draws()) {
            canvas.line(state.position, {x, y}, state.pen->width(), pixel_from_colorref(state.pen->color()));
        }
        state.position = {x, y};
    });
    return TRUE;
}

BOOL WINAPI Polyline(HDC hdc, CONST POINT *apt, int cpt) {
    auto dc = find_dc(hdc);
    if (!dc) return FALSE;
    // At least two points are required. Polyline neither reads nor updates the current position.
    if (!apt || cpt < 2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    dc->draw([&](const Canvas &canvas, const DcState &state) {
        if (!state.pen || !state.pen->draws()) return;
        const Pixel ink = pixel_from_colorref(state.pen->color());
        // Draws cpt - 1 connected segments; three points give two segments.
        for (int i = 1; i < cpt; ++i) {
            canvas.line({apt[i - 1].x, apt[i - 1].y}, {apt[i].x, apt[i].y}, state.pen->width(), ink);
        }
    });
    return TRUE;
}

BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
    auto dest = find_dc(hdc);
    if (!dest) return FALSE;
    // The raster code is validated before the source handle is examined.
    const auto op = blit_op(rop);
    if (!op) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::shared_ptr<DeviceContext> source;
    // The source context is looked up only for operations that read it. Otherwise hdcSrc is
    // ignored and null is passed on, so pattern and constant operations need no source.
    if (blit_reads_source(*op)) {
        source = find_dc(hdcSrc);
        if (!source) return FALSE;
    }
    blit_between(*dest, x, y, cx, cy, source.get(), x1, y1, *op);
    return TRUE;
}

BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
    const auto op = blit_op(rop);
    // Operations that read a source are rejected here. Unknown codes pass through to BitBlt, which
    // rejects them, after first checking hdc.
    if (op && blit_reads_source(*op)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return BitBlt(hdc, x, y, w, h, nullptr, 0, 0, rop);
}

COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color) {
    auto dc = find_dc(hdc);
    if (!dc) return CLR_INVALID;
    const bool set = dc->draw([&](const Canvas &canvas, const DcState &) {
        // Clip rectangles are in surface coordinates, so the point is offset by the canvas origin
        // before the test, while plot is given the logical coordinates.
        const Point o = canvas.origin();
        const bool inside = std::any_of(canvas.clip().begin(), canvas.clip().end(),
                                        [&](const Rect &r) { return r.contains(x + o.x, y + o.y); });
        if (inside) canvas.plot(x, y, pixel_from_colorref(color));
        return inside;
    });
    // On success, returns the requested colour with its top byte cleared. A point outside every
    // clip rectangle gives CLR_INVALID.
    return set ? (color & 0x00ffffffu) : CLR_INVALID;
}

COLORREF WINAPI GetPixel(HDC hdc, int x, int y) {
    auto dc = find_dc(hdc);
    if (!dc) return CLR_INVALID;
    // Reads the surface directly at the origin-offset point, but only when that point lies in a
    // clip rectangle. Otherwise it returns CLR_INVALID.
    return dc->draw([&](const Canvas &canvas, const DcState &) -> COLORREF {
        const int sx = x + canvas.origin().x;
        const int sy = y + canvas.origin().y;
        for (const Rect &r : canvas.clip()) {
            if (r.contains(sx, sy)) return colorref_from_pixel(canvas.surface().at(sx, sy));
        }
        return CLR_INVALID;
    });
}

COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color) {
    auto dc = find_dc(hdc);
    if (!dc) return CLR_INVALID;
    // Stores the colour with its top byte cleared and returns the previous value.
    return dc->with_state([&](DcState &state) { return std::exchange(state.text_color, color & 0x00ffffffu); });
}

COLORREF WINAPI GetTextColor(HDC hdc) {
    auto dc = find_dc(hdc);
    if (!dc) return CLR_INVALID;
    return dc->with_state([](const DcState &state) { return state.text_color; });
}

COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color) {
    auto dc = find_dc(hdc);
    if (!dc) return CLR_INVALID;
    // Same handling as text colour: top byte cleared, previous value returned.
    return dc->with_state([&](DcState &state) { return std::exchange(state.background_color, color & 0x00ffffffu); });
}

COLORREF WINAPI GetBkColor(HDC hdc) {
    auto dc = find_dc(hdc);
    if (!dc) return CLR_INVALID;
    return dc->with_state([](const DcState &state) { return state.background_color; });
}

int WINAPI SetBkMode(HDC hdc, int mode) {
    auto dc = find_dc(hdc);
    if (!dc) return 0;
    // Only TRANSPARENT and OPAQUE are accepted. Success returns the previous mode.
    if (mode != TRANSPARENT && mode != OPAQUE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return dc->with_state([&](DcState &state) { return std::exchange(state.background_mode, mode); });
}

int WINAPI GetBkMode(HDC hdc) {
    auto dc = find_dc(hdc);
    if (!dc) return 0;
    return dc->with_state([](const DcState &state) { return state.background_mode; });
}

UINT WINAPI SetTextAlign(HDC hdc, UINT align) {
    auto dc = find_dc(hdc);
    // 0xFFFFFFFF marks failure; the alignment flags are stored without any check.
    if (!dc) return 0xFFFFFFFFu;
    return dc->with_state([&](DcState &state) { return std::exchange(state.text_align, align); });
}

UINT WINAPI GetTextAlign(HDC hdc) {
    auto dc = find_dc(hdc);
    if (!dc) return 0xFFFFFFFFu;
    return dc->with_state([](const DcState &state) { return state.text_align; });
}

DWORD WINAPI GetSysColor(int nIndex) {
    COLORREF color = 0;
    // A rejected index gives 0, the same value as the black entries.
    return system_color(nIndex, &color) ? color : 0;
}

HBRUSH WINAPI GetSysColorBrush(int nIndex) {
    // One lasting brush a colour, like the stock objects: deleting it does nothing.
    static const auto brushes = [] {
        std::array<HBRUSH, kSystemColors.size()> out{};
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i] = static_cast<HBRUSH>(object_table().insert(Brush::solid(kSystemColors[i]), true));
        }
        return out;
    }();
    // Accepts the index with or without the flag. Out-of-range indexes give null and
    // ERROR_INVALID_PARAMETER.
    const int slot = color_slot(nIndex);
    if (slot < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return brushes[static_cast<std::size_t>(slot)];
}
