/*
 * Copies the framebuffer under its lock into a new surface row by row, then stamps an arrow with
 * its tip at the pointer when the pointer reply says the pointer is visible. The arrow is clipped
 * at every edge of the surface.
 */
#include "view_frame.h"

#include <algorithm>
#include <iterator>

namespace ce::cli {

namespace {

// A small arrow with a white rim, its tip at the pointer.
void draw_pointer(gdi::Surface &surface, int x, int y) {
    static const char *const kArrow[] = {
        "X", "XX", "X.X", "X..X", "X...X", "X....X", "X.....X", "X......X", "X.......X", "X........X",
        "X.....XXXX", "X..X..X", "X.X X..X", "XX  X..X", "X    X..X", "     X..X", "      XX",
    };
    for (int row = 0; row < static_cast<int>(std::size(kArrow)); ++row) {
        for (int col = 0; kArrow[row][col]; ++col) {
            char c = kArrow[row][col];
            int px = x + col, py = y + row;
            if (c == ' ' || px < 0 || py < 0 || px >= surface.width() || py >= surface.height()) continue;
            surface.set(px, py, c == 'X' ? 0x000000 : 0xFFFFFF);
        }
    }
}

}  // namespace

gdi::Surface capture_frame(const screen::ScreenMemory &screen, const protocol::GetPointerReply &pointer) {
    gdi::Surface frame(screen.width(), screen.height());
    {
        screen::ScreenMemory::Lock lock(screen);
        // stride() divided by 4 is the row pitch in elements of pixels(); a stride of 960 for a
        // width of 240 gives 240. Only width() pixels of each row are copied.
        for (int y = 0; y < screen.height(); ++y)
            std::copy_n(screen.pixels() + y * (screen.stride() / 4), screen.width(), frame.row(y));
    }
    if (pointer.visible) draw_pointer(frame, static_cast<int>(pointer.x), static_cast<int>(pointer.y));
    return frame;
}

}  // namespace ce::cli
