/*
 * Tests BitBlt and PatBlt on memory device contexts and on surface device contexts made with
 * create_surface_dc. The tests cover clipping against both surfaces, a destination clip with a
 * hole and an origin, an overlapping copy inside one bitmap, the raster operations, and a
 * full-screen copy followed by a copy that runs past the screen's edge. Sources are filled with
 * markers, so each destination pixel shows which source pixel landed on it. Destinations are first
 * filled with kUntouched, so any pixel the copy skipped can be seen.
 */
#include <gtest/gtest.h>

#include <string>

#include "gdi_test_util.h"

namespace ce::gdi {
namespace {

using test::MemoryDc;

// The top byte 0x12 lacks the 0x80 bit that marker() always sets, so kUntouched can never equal a
// marker.
constexpr Pixel kUntouched = 0x00123456;

// A pixel value that names its own position.
Pixel marker(int x, int y) { return static_cast<Pixel>(0x00800000 | (y << 8) | x); }

// After this, every pixel holds marker(x, y); for example (3, 2) holds 0x00800203.
void fill_markers(Surface &s) {
    for (int y = 0; y < s.height(); ++y) {
        for (int x = 0; x < s.width(); ++x) s.set(x, y, marker(x, y));
    }
}

void fill(Surface &s, Pixel p) {
    for (int y = 0; y < s.height(); ++y) {
        for (int x = 0; x < s.width(); ++x) s.set(x, y, p);
    }
}

// The fields are BitBlt's destination corner and size (x, y, cx, cy) and its source corner (sx,
// sy), passed in that order.
struct BlitCase {
    const char *name;
    int x, y, cx, cy, sx, sy;
};

// Every destination pixel is either the source pixel the copy maps onto it, when that lies
// inside the source, or untouched.
TEST(Blit, ClipsToBothSurfacesAtEdgesAndNegativeCoordinates) {
    // Worked example, "negative destination": the block runs from -3 to 5 across and -2 to 4 down,
    // so only destination columns 0..4 and rows 0..3 change, and (0, 0) takes source (3, 2). With
    // "negative height", y < c.y + c.cy can never hold, so nothing is copied.
    const BlitCase cases[] = {
        {"inside", 2, 3, 5, 4, 1, 1},
        {"negative destination", -3, -2, 8, 6, 0, 0},
        {"past right and bottom", 8, 6, 10, 10, 0, 0},
        {"negative source", 1, 1, 6, 6, -2, -3},
        {"source past its edges", 0, 0, 12, 10, 6, 5},
        {"fully outside", 20, 20, 4, 4, 0, 0},
        {"zero width", 1, 1, 0, 5, 0, 0},
        {"negative height", 1, 1, 5, -5, 0, 0},
    };
    for (const BlitCase &c : cases) {
        MemoryDc source(9, 7);
        MemoryDc dest(12, 10);
        fill_markers(source.surface());
        fill(dest.surface(), kUntouched);
        // BitBlt must report success even when clipping leaves nothing to copy, as in the fully
        // outside, zero width and negative height cases.
        ASSERT_TRUE(BitBlt(dest.dc(), c.x, c.y, c.cx, c.cy, source.dc(), c.sx, c.sy, SRCCOPY)) << c.name;
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 12; ++x) {
                // Worked example, "negative source": destination (1, 1) maps to source (-2, -3),
                // which lies outside, so it stays untouched; the first copied pixel is (3, 4),
                // which takes source (0, 0).
                const int from_x = x - c.x + c.sx;
                const int from_y = y - c.y + c.sy;
                // A pixel is copied only if it lies inside the requested block and its source lies
                // inside the 9 x 7 source; the loop bounds keep it inside the 12 x 10 destination.
                const bool copied = x >= c.x && x < c.x + c.cx && y >= c.y && y < c.y + c.cy && from_x >= 0 && from_x < 9 &&
                                    from_y >= 0 && from_y < 7;
                const Pixel want = copied ? marker(from_x, from_y) : kUntouched;
                ASSERT_EQ(dest.surface().at(x, y), want)
                    << c.name << ": pixel (" << x << "," << y << ") expected " << std::hex << want << ", got "
                    << dest.surface().at(x, y);
            }
        }
    }
}

TEST(Blit, DestinationClipWithHoleAndOrigin) {
    auto screen = std::make_shared<Surface>(16, 12);
    fill(*screen, kUntouched);
    // The region is in surface coordinates: the window's rectangle less a 4 x 3 hole at (5, 4).
    const Region visible = Region(Rect{2, 1, 14, 11}).subtracted(Region(Rect{5, 4, 9, 7}));
    HDC window = create_surface_dc(screen, POINT{2, 1}, visible);
    MemoryDc source(20, 20);
    fill_markers(source.surface());
    // The 30 x 30 block spans past every edge of the window, so the clip region alone decides what
    // is written; the 20 x 20 source reaches every visible pixel.
    ASSERT_TRUE(BitBlt(window, -1, -1, 30, 30, source.dc(), 0, 0, SRCCOPY));
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Logical (-1, -1) is the surface's (1, 0) and takes the source's (0, 0).
            const Pixel want = visible.contains(x, y) ? marker(x - 1, y) : kUntouched;
            ASSERT_EQ(screen->at(x, y), want) << "pixel (" << x << "," << y << ") expected " << std::hex << want
                                              << ", got " << screen->at(x, y);
        }
    }
    // Copying from a surface device context reads through its origin but not its clip.
    MemoryDc back(4, 4);
    // Logical (3, 3) is surface (5, 4), the hole's corner, which lies outside the clip.
    ASSERT_TRUE(BitBlt(back.dc(), 0, 0, 4, 4, window, 3, 3, SRCCOPY));
    // The first copy skipped the hole, so the value read back here is kUntouched.
    EXPECT_EQ(back.surface().at(0, 0), screen->at(5, 4)) << "the hole's pixel is read as it is";
    destroy_dc(window);
}

// The source block (0, 0)-(7, 6) and the destination block (2, 1)-(9, 7) overlap in the same
// bitmap.
TEST(Blit, OverlappingCopyWithinOneBitmap) {
    MemoryDc canvas(10, 8);
    fill_markers(canvas.surface());
    ASSERT_TRUE(BitBlt(canvas.dc(), 2, 1, 7, 6, canvas.dc(), 0, 0, SRCCOPY));
    for (int y = 1; y < 7; ++y) {
        for (int x = 2; x < 9; ++x) {
            // Destination (4, 2) must hold marker(2, 1), even though pixel (2, 1) is itself
            // overwritten with marker(0, 0) by this copy. A plain top-down, left-to-right copy
            // would read it after that write and fail here.
            ASSERT_EQ(canvas.surface().at(x, y), marker(x - 2, y - 1)) << "pixel (" << x << "," << y << ")";
        }
    }
    // This copies in the opposite direction. (0, 0) reads (2, 1), which now holds marker(0, 0),
    // and (6, 5) reads (8, 6), which holds marker(6, 5).
    ASSERT_TRUE(BitBlt(canvas.dc(), 0, 0, 7, 6, canvas.dc(), 2, 1, SRCCOPY));
    EXPECT_EQ(canvas.surface().at(0, 0), marker(0, 0)) << "copying back restores the original";
    EXPECT_EQ(canvas.surface().at(6, 5), marker(6, 5));
}

TEST(Blit, RasterOperations) {
    struct Case {
        const char *name;
        DWORD rop;
        Pixel expected;  // destination 0x00F0F0F0, source 0x000FFF00, brush 0x00112233
    };
    // Worked example for SRCPAINT: 0xF0F0F0 | 0x0FFF00 = 0xFFFFF0. For NOTSRCCOPY, the inverted
    // source limited to 24 bits is 0xF000FF.
    const Case cases[] = {
        {"SRCCOPY", SRCCOPY, 0x000fff00},      {"SRCPAINT", SRCPAINT, 0x00fffff0},
        {"SRCAND", SRCAND, 0x0000f000},        {"SRCINVERT", SRCINVERT, 0x00ff0ff0},
        {"NOTSRCCOPY", NOTSRCCOPY, 0x00f000ff}, {"PATCOPY", PATCOPY, 0x00112233},
        {"DSTINVERT", DSTINVERT, 0x000f0f0f},  {"BLACKNESS", BLACKNESS, 0},
        {"WHITENESS", WHITENESS, 0x00ffffff},
    };
    for (const Case &c : cases) {
        MemoryDc source(2, 2);
        MemoryDc dest(2, 2);
        fill(source.surface(), 0x000fff00);
        fill(dest.surface(), 0x00f0f0f0);
        // PATCOPY takes the destination's selected brush. Selected deselects and deletes the brush
        // when each iteration ends.
        test::Selected brush(dest.dc(), CreateSolidBrush(colorref_from_pixel(0x00112233)));
        // The block is one column wide, so column 1 stays as it was and is checked below.
        ASSERT_TRUE(BitBlt(dest.dc(), 0, 0, 1, 2, source.dc(), 0, 0, c.rop)) << c.name;
        EXPECT_EQ(dest.surface().at(0, 1), c.expected) << c.name << std::hex << ": expected " << c.expected << ", got "
                                                       << dest.surface().at(0, 1);
        EXPECT_EQ(dest.surface().at(1, 1), 0x00f0f0f0u) << c.name << ": outside the block";
    }
    MemoryDc dest(2, 2);
    EXPECT_TRUE(PatBlt(dest.dc(), 0, 0, 2, 2, WHITENESS));
    EXPECT_EQ(dest.surface().at(1, 1), 0x00ffffffu);
    // SRCCOPY needs a source, and PatBlt takes none, so the call fails.
    EXPECT_FALSE(PatBlt(dest.dc(), 0, 0, 2, 2, SRCCOPY)) << "PatBlt has no source";
    // A raster operation the blitter does not support fails and sets ERROR_INVALID_PARAMETER,
    // which is checked next.
    EXPECT_FALSE(BitBlt(dest.dc(), 0, 0, 2, 2, dest.dc(), 0, 0, 0x00AA0029)) << "an operation not supported";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// The calibration screen's road: a full-screen back buffer copied to the screen, then a 32 x 32
// target copied around a point near the screen's edge.
TEST(Blit, BackBufferAndTargetOntoTheScreen) {
    auto screen = std::make_shared<Surface>(800, 480);
    fill(*screen, kUntouched);
    HDC window = create_surface_dc(screen, POINT{0, 0}, Region(screen->bounds()));
    MemoryDc back(800, 480);
    // Rectangle fills with the selected brush, so the whole back buffer becomes black.
    SelectObject(back.dc(), GetStockObject(BLACK_BRUSH));
    ASSERT_TRUE(Rectangle(back.dc(), 0, 0, 800, 480));
    MemoryDc target(32, 32, RGB(255, 128, 64));
    ASSERT_TRUE(BitBlt(window, 0, 0, 800, 480, back.dc(), 0, 0, SRCCOPY));
    // The target covers (785, 465) to (817, 497), past the 800 x 480 screen, so only its top-left
    // 15 x 15 pixels land on the screen.
    ASSERT_TRUE(BitBlt(window, 785, 465, 32, 32, target.dc(), 0, 0, SRCCOPY));
    const Pixel orange = pixel_from_colorref(RGB(255, 128, 64));
    // (784, 470) is just left of the target and still holds the black from the back buffer.
    EXPECT_EQ(screen->at(784, 470), 0u);
    EXPECT_EQ(screen->at(785, 465), orange);
    EXPECT_EQ(screen->at(799, 479), orange);
    EXPECT_EQ(screen->at(0, 0), 0u);
    destroy_dc(window);
}

}  // namespace
}  // namespace ce::gdi
