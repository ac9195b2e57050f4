/*
 * The shapes the controls are drawn from, all made of rectangle fills or single pixels in system
 * colours, plus text measurement. boundaries turns GDI's running extents into the x of each caret
 * position, and line_height gives the font's cell height for one line.
 */
#include "gwes/controls/drawing.h"

#include <algorithm>

namespace ce::gwes::controls {

void fill(HDC hdc, const RECT &rect, int system_color) { FillRect(hdc, &rect, GetSysColorBrush(system_color)); }

void fill(HDC hdc, const RECT &rect, HBRUSH brush) { FillRect(hdc, &rect, brush); }

void frame(HDC hdc, const RECT &rect, int thickness, int system_color) {
    const LONG t = thickness;
    // The top and bottom bands span the full width, and the sides fill only between them, so no
    // corner is painted twice. For example, thickness 1 on {0,0,10,5} gives rows y=0 and y=4 and
    // columns x=0 and x=9 for y 1 to 3.
    fill(hdc, RECT{rect.left, rect.top, rect.right, rect.top + t}, system_color);
    fill(hdc, RECT{rect.left, rect.bottom - t, rect.right, rect.bottom}, system_color);
    fill(hdc, RECT{rect.left, rect.top + t, rect.left + t, rect.bottom - t}, system_color);
    fill(hdc, RECT{rect.right - t, rect.top + t, rect.right, rect.bottom - t}, system_color);
}

void dotted_frame(HDC hdc, const RECT &rect, int system_color) {
    // An empty rectangle is skipped, since right - 1 and bottom - 1 would fall outside it.
    if (rect.right <= rect.left || rect.bottom <= rect.top) return;
    const COLORREF color = GetSysColor(system_color);
    // Pixels are set at even offsets from the left and top corner, and the far edges are drawn at
    // right - 1 and bottom - 1 so they stay inside.
    for (LONG x = rect.left; x < rect.right; x += 2) {
        SetPixel(hdc, x, rect.top, color);
        SetPixel(hdc, x, rect.bottom - 1, color);
    }
    for (LONG y = rect.top; y < rect.bottom; y += 2) {
        SetPixel(hdc, rect.left, y, color);
        SetPixel(hdc, rect.right - 1, y, color);
    }
}

void draw_arrow(HDC hdc, const RECT &rect, Arrow arrow, int system_color) {
    const LONG width = rect.right - rect.left, height = rect.bottom - rect.top;
    const bool vertical = arrow == Arrow::Up || arrow == Arrow::Down;
    // the triangle's depth along its direction, and its base twice that less one
    const LONG depth = std::max<LONG>(1, std::min(vertical ? height / 2 : width / 2, ((vertical ? width : height) - 2) / 4 + 1));
    // For a vertical arrow in a 9x9 rect: height/2 = 4 and (9-2)/4+1 = 2, so depth is 2, the base
    // is 3 pixels, and cx = left + 4.
    const LONG cx = rect.left + width / 2, cy = rect.top + height / 2;
    for (LONG i = 0; i < depth; ++i) {
        // i counts from the tip
        switch (arrow) {
        case Arrow::Up: {
            // This centres the triangle along its direction. With depth 2, Up draws rows cy-1 (the
            // 1-pixel tip) and cy (3 pixels wide), while Down starts at cy + 0 and goes up to
            // cy-1.
            const LONG y = cy - depth / 2 + i;
            fill(hdc, RECT{cx - i, y, cx + i + 1, y + 1}, system_color);
            break;
        }
        case Arrow::Down: {
            const LONG y = cy + (depth - 1) / 2 - i;
            fill(hdc, RECT{cx - i, y, cx + i + 1, y + 1}, system_color);
            break;
        }
        case Arrow::Left: {
            const LONG x = cx - depth / 2 + i;
            fill(hdc, RECT{x, cy - i, x + 1, cy + i + 1}, system_color);
            break;
        }
        case Arrow::Right: {
            const LONG x = cx + (depth - 1) / 2 - i;
            fill(hdc, RECT{x, cy - i, x + 1, cy + i + 1}, system_color);
            break;
        }
        }
    }
}

std::vector<int> boundaries(HDC hdc, std::u16string_view text) {
    // Empty text still yields the single boundary 0.
    std::vector<int> xs(text.size() + 1, 0);
    if (text.empty()) return xs;
    std::vector<INT> extents(text.size(), 0);
    SIZE size{};
    // Each extent is the width from the start through the end of that unit, so shifting the values
    // by one puts 0 first and the whole text's width last.
    GetTextExtentExPointW(hdc, reinterpret_cast<LPCWSTR>(text.data()), static_cast<int>(text.size()), 0, nullptr,
                          extents.data(), &size);
    std::copy(extents.begin(), extents.end(), xs.begin() + 1);
    return xs;
}

int line_height(HDC hdc) {
    TEXTMETRICW metrics{};
    GetTextMetricsW(hdc, &metrics);
    return metrics.tmHeight;
}

}  // namespace ce::gwes::controls
