/*
 * Tests pen and brush drawing through memory device contexts and a surface device context. The
 * cases cover wide and thin lines, rectangle outlines and interiors, FillRect with brushes and
 * system colour indexes, single pixels, and a surface context's origin and clip. Most checks hand
 * expect_picture a predicate for the whole canvas, so a stray or missing pixel fails as well as a
 * wrong colour. Objects are selected through Selected or restored by hand before they are deleted.
 */
#include <gtest/gtest.h>

#include <vector>

#include "gdi_test_util.h"

namespace ce::gdi {
namespace {

using test::expect_picture;
using test::MemoryDc;
using test::Selected;

// A COLORREF is laid out 0x00BBGGRR, so this is RGB(255, 128, 64). kOrangePixel holds the same
// colour in the surface's 0x00RRGGBB layout, 0x00FF8040.
constexpr COLORREF kOrange = 0x004080FF;
constexpr Pixel kOrangePixel = pixel_from_colorref(kOrange);

// The calibration target: a 3-pixel orange cross and a filled square on black, 32 x 32.
TEST(Drawing, OrangeCrossWithWidePenIsExact) {
    MemoryDc target(32, 32);
    HBRUSH brush = CreateSolidBrush(kOrange);
    HPEN pen = CreatePen(PS_SOLID, 3, kOrange);
    // The previous objects are kept so they can be put back before the new ones are deleted,
    // because a selected object cannot be deleted.
    HGDIOBJ old_brush = SelectObject(target.dc(), brush);
    HGDIOBJ old_pen = SelectObject(target.dc(), pen);
    MoveToEx(target.dc(), 0, 15, nullptr);
    // A 3-wide pen covers rows 14..16. The end column 31 is left out, which is why the predicate
    // stops at x <= 30.
    LineTo(target.dc(), 31, 15);
    MoveToEx(target.dc(), 15, 0, nullptr);
    LineTo(target.dc(), 15, 31);
    // The right and bottom edges are exclusive, so the square covers 13..17 both ways, and pen and
    // brush share one colour.
    Rectangle(target.dc(), 13, 13, 18, 18);
    // SelectObject returns what it replaces, so restoring the old objects hands back the brush and
    // the pen.
    EXPECT_EQ(SelectObject(target.dc(), old_brush), brush);
    EXPECT_EQ(SelectObject(target.dc(), old_pen), pen);
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_TRUE(DeleteObject(pen));

    expect_picture(target.surface(), {0, 0, 32, 32}, kOrangePixel,
                   [](int x, int y) {
                       const bool across = y >= 14 && y <= 16 && x <= 30;
                       const bool down = x >= 14 && x <= 16 && y <= 30;
                       const bool square = x >= 13 && x < 18 && y >= 13 && y < 18;
                       return across || down || square;
                   },
                   "crosshair");
    // This catches any blended or stray colour that the orange picture above would not show.
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const Pixel p = target.surface().at(x, y);
            ASSERT_TRUE(p == 0 || p == kOrangePixel) << "pixel (" << x << "," << y << ") is " << std::hex << p
                                                     << ", expected black or orange";
        }
    }
}

// The outline is the frame between outline_outer and outline_outer shrunk by outline_width on each
// side. interior is the area the brush colours.
struct RectangleCase {
    const char *name;
    int pen_style;
    int pen_width;
    bool hollow_brush;
    // Inside the rectangle (2, 2, 12, 9): what the outline and the interior cover.
    Rect outline_outer;
    int outline_width;
    Rect interior;
};

TEST(Drawing, RectangleOutlineInsideAndBrushInterior) {
    constexpr COLORREF kPen = RGB(255, 0, 0);
    constexpr COLORREF kBrush = RGB(0, 0, 255);
    // With pen 2, the frame is 2 pixels thick inside (2, 2, 12, 9), which leaves (4, 4, 10, 7) for
    // the brush. With no pen, the brush stops one column and one row short of the rectangle's
    // right and bottom edges.
    const RectangleCase cases[] = {
        {"pen 1", PS_SOLID, 1, false, {2, 2, 12, 9}, 1, {3, 3, 11, 8}},
        {"pen 0 draws as 1", PS_SOLID, 0, false, {2, 2, 12, 9}, 1, {3, 3, 11, 8}},
        {"pen 2", PS_SOLID, 2, false, {2, 2, 12, 9}, 2, {4, 4, 10, 7}},
        {"null pen: one column and row less", PS_NULL, 1, false, {}, 0, {2, 2, 11, 8}},
        {"hollow brush", PS_SOLID, 1, true, {2, 2, 12, 9}, 1, {}},
    };
    for (const RectangleCase &c : cases) {
        // The white background lets both the red pen and the blue brush show against it.
        MemoryDc canvas(14, 11, RGB(255, 255, 255));
        Selected pen(canvas.dc(), CreatePen(c.pen_style, c.pen_width, kPen));
        // Selected deletes the brush it holds; for the stock NULL_BRUSH this is harmless, because
        // stock objects survive DeleteObject.
        HBRUSH brush = c.hollow_brush ? static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)) : CreateSolidBrush(kBrush);
        Selected brush_selected(canvas.dc(), brush);
        ASSERT_TRUE(Rectangle(canvas.dc(), 2, 2, 12, 9)) << c.name;
        // For pen 2 this gives inner = (4, 4, 10, 7). For the null pen, outline_outer and
        // outline_width are both empty, so inner equals outline_outer and the outline predicate
        // matches no pixel.
        const Rect inner{c.outline_outer.left + c.outline_width, c.outline_outer.top + c.outline_width,
                         c.outline_outer.right - c.outline_width, c.outline_outer.bottom - c.outline_width};
        expect_picture(canvas.surface(), {0, 0, 14, 11}, pixel_from_colorref(kPen),
                       [&](int x, int y) { return c.outline_outer.contains(x, y) && !inner.contains(x, y); },
                       std::string(c.name) + ": outline");
        expect_picture(canvas.surface(), {0, 0, 14, 11}, pixel_from_colorref(kBrush),
                       [&](int x, int y) { return c.interior.contains(x, y); }, std::string(c.name) + ": interior");
    }
}

struct WideLineCase {
    int width;
    int first;  // first row (horizontal) or column (vertical) covered
    int last;
};

// A line of width w covers the pixels within w / 2 of it: w rows of a horizontal line, the odd
// one above when w is even, and columns from the start up to but not including the end.
TEST(Drawing, PenWidthsCoverPixelsWithinHalfTheWidth) {
    // Worked example for width 8 around row 10: rows 10 - 4 = 6 through 10 + 3 = 13, so the extra
    // row of an even width goes above. Width 2 gives rows 9..10.
    const WideLineCase cases[] = {{1, 10, 10}, {2, 9, 10}, {3, 9, 11}, {8, 6, 13}};
    for (const WideLineCase &c : cases) {
        MemoryDc h(24, 24);
        {
            // The inner scope restores and deletes the pen before the picture is checked.
            Selected pen(h.dc(), CreatePen(PS_SOLID, c.width, RGB(255, 255, 255)));
            MoveToEx(h.dc(), 2, 10, nullptr);
            // The columns covered are 2..19, because the end point x = 20 is left out.
            LineTo(h.dc(), 20, 10);
        }
        expect_picture(h.surface(), {0, 0, 24, 24}, 0xffffff,
                       [&](int x, int y) { return x >= 2 && x < 20 && y >= c.first && y <= c.last; },
                       "horizontal line of width " + std::to_string(c.width));
        MemoryDc v(24, 24);
        {
            Selected pen(v.dc(), CreatePen(PS_SOLID, c.width, RGB(255, 255, 255)));
            MoveToEx(v.dc(), 10, 20, nullptr);
            // Drawn upwards from y = 20 to y = 2, the line includes its start row 20 and leaves
            // out its end row 2, so it covers rows 3..20.
            LineTo(v.dc(), 10, 2);
        }
        expect_picture(v.surface(), {0, 0, 24, 24}, 0xffffff,
                       [&](int x, int y) { return y > 2 && y <= 20 && x >= c.first && x <= c.last; },
                       "vertical line, drawn upwards, of width " + std::to_string(c.width));
    }
}

TEST(Drawing, DiagonalWidePenRows) {
    MemoryDc canvas(24, 24);
    Selected pen(canvas.dc(), CreatePen(PS_SOLID, 3, RGB(255, 255, 255)));
    MoveToEx(canvas.dc(), 0, 0, nullptr);
    LineTo(canvas.dc(), 20, 20);
    // Distance from (x, y) to the diagonal is |x - y| / sqrt(2): within 1.5 means |x - y| <= 2;
    // along it, x + y must lie in [0, 40): the ends are cut square.
    struct Row {
        int y;
        int first;
        int last;
    };
    // Worked example for row 20: |x - 20| <= 2 gives 18..22, and x + 20 < 40 cuts that to 18..19.
    // Row 19 gives 17..21, cut to 17..20.
    for (const Row &row : {Row{0, 0, 2}, Row{1, 0, 3}, Row{10, 8, 12}, Row{19, 17, 20}, Row{20, 18, 19}}) {
        // Both stay -1 if the row has no covered pixel.
        int first = -1;
        int last = -1;
        for (int x = 0; x < 24; ++x) {
            if (canvas.surface().at(x, row.y) == 0xffffff) {
                if (first < 0) first = x;
                last = x;
            }
        }
        EXPECT_EQ(first, row.first) << "row " << row.y << ": first covered column";
        EXPECT_EQ(last, row.last) << "row " << row.y << ": last covered column";
    }
}

struct ThinLineCase {
    POINT from;
    POINT to;
    std::vector<POINT> pixels;
};

TEST(Drawing, ThinLinesStepPixelByPixelAndLeaveTheEndOut) {
    // The line from (0, 0) to (5, 2) steps once per column, with y rising at columns 2 and 4, and
    // leaves out its end (5, 2). A zero-length line draws nothing.
    const ThinLineCase cases[] = {
        {{1, 1}, {5, 1}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {{3, 5}, {3, 1}, {{3, 5}, {3, 4}, {3, 3}, {3, 2}}},
        {{0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}}},
        {{0, 0}, {5, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
        {{2, 2}, {2, 2}, {}},
    };
    for (const ThinLineCase &c : cases) {
        MemoryDc canvas(8, 8);
        Selected pen(canvas.dc(), CreatePen(PS_SOLID, 1, RGB(255, 255, 255)));
        MoveToEx(canvas.dc(), c.from.x, c.from.y, nullptr);
        LineTo(canvas.dc(), c.to.x, c.to.y);
        expect_picture(canvas.surface(), {0, 0, 8, 8}, 0xffffff,
                       [&](int x, int y) {
                           for (const POINT &p : c.pixels) {
                               if (p.x == x && p.y == y) return true;
                           }
                           return false;
                       },
                       "line (" + std::to_string(c.from.x) + "," + std::to_string(c.from.y) + ") to (" +
                           std::to_string(c.to.x) + "," + std::to_string(c.to.y) + ")");
    }
}

TEST(Drawing, CurrentPositionFollowsLineTo) {
    MemoryDc canvas(8, 8);
    POINT previous{-1, -1};
    // previous starts at -1 so the check shows MoveToEx really wrote it; a new device context's
    // position is (0, 0).
    ASSERT_TRUE(MoveToEx(canvas.dc(), 2, 3, &previous));
    EXPECT_EQ(previous.x, 0);
    EXPECT_EQ(previous.y, 0);
    ASSERT_TRUE(LineTo(canvas.dc(), 6, 3));
    MoveToEx(canvas.dc(), 0, 0, &previous);
    EXPECT_EQ(previous.x, 6) << "LineTo leaves the position at its end point";
    EXPECT_EQ(previous.y, 3);
    // The default pen is black: the line drew on black, nothing changed.
    EXPECT_EQ(canvas.at(3, 3), RGB(0, 0, 0));
    SelectObject(canvas.dc(), GetStockObject(NULL_PEN));
    // LineTo still succeeds with the null pen and still moves the position to (5, 5), which the
    // next MoveToEx reports.
    EXPECT_TRUE(LineTo(canvas.dc(), 5, 5)) << "a null pen moves without drawing";
    MoveToEx(canvas.dc(), 0, 0, &previous);
    EXPECT_EQ(previous.x, 5);
}

TEST(Drawing, FillRectTakesBrushesAndSystemColourIndexes) {
    struct Case {
        const char *name;
        HBRUSH brush;
        COLORREF expected;
    };
    HBRUSH red = CreateSolidBrush(RGB(200, 10, 20));
    // A system colour index plus one can stand in for a brush handle, with SYS_COLOR_INDEX_FLAG
    // set or masked off. GetSysColorBrush and stock brushes fill like solid brushes.
    const Case cases[] = {
        {"solid brush", red, RGB(200, 10, 20)},
        {"COLOR_WINDOW + 1 with the index flag", reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_WINDOW + 1)),
         GetSysColor(COLOR_WINDOW)},
        {"COLOR_BTNFACE + 1 without the flag",
         reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>((COLOR_BTNFACE & ~SYS_COLOR_INDEX_FLAG) + 1)),
         GetSysColor(COLOR_BTNFACE)},
        {"system colour brush", GetSysColorBrush(COLOR_HIGHLIGHT), GetSysColor(COLOR_HIGHLIGHT)},
        {"stock grey brush", static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)), RGB(128, 128, 128)},
    };
    for (const Case &c : cases) {
        MemoryDc canvas(6, 6);
        const RECT r{1, 2, 4, 5};
        ASSERT_TRUE(FillRect(canvas.dc(), &r, c.brush)) << c.name;
        expect_picture(canvas.surface(), {0, 0, 6, 6}, pixel_from_colorref(c.expected),
                       [](int x, int y) { return x >= 1 && x < 4 && y >= 2 && y < 5; }, c.name);
    }
    // The red brush was never selected, so it can be deleted here.
    DeleteObject(red);
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
    // GetSysColor takes the index with or without SYS_COLOR_INDEX_FLAG, and COLOR_3DSHADOW gives
    // the same colour as COLOR_BTNSHADOW.
    EXPECT_EQ(GetSysColor(COLOR_WINDOW & ~SYS_COLOR_INDEX_FLAG), RGB(255, 255, 255));
    EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), RGB(0, 0, 0));
    EXPECT_EQ(GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_BTNSHADOW));
}

TEST(Drawing, PixelsInsideAndOutside) {
    MemoryDc canvas(4, 4);
    // SetPixel returns the colour it set.
    EXPECT_EQ(SetPixel(canvas.dc(), 1, 2, RGB(1, 2, 3)), RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(canvas.dc(), 1, 2), RGB(1, 2, 3));
    // RGB(1, 2, 3) is the COLORREF 0x00030201, and it is stored in the surface as 0x010203.
    EXPECT_EQ(canvas.surface().at(1, 2), 0x010203u) << "surfaces hold 0x00RRGGBB";
    // On a 4 x 4 canvas, column 4 lies outside, so the call fails with CLR_INVALID.
    EXPECT_EQ(SetPixel(canvas.dc(), 4, 0, RGB(1, 2, 3)), CLR_INVALID);
    EXPECT_EQ(GetPixel(canvas.dc(), -1, 0), CLR_INVALID);
}

TEST(Drawing, SurfaceDcDrawsAtItsOriginThroughItsClip) {
    auto screen = std::make_shared<Surface>(20, 12);
    // A window at (4, 2) whose visible part has a hole where another window covers it.
    const Region visible = Region(Rect{4, 2, 14, 10}).subtracted(Region(Rect{8, 4, 11, 7}));
    // Logical coordinates are shifted by the origin (4, 2) before the surface is touched.
    HDC window = create_surface_dc(screen, POINT{4, 2}, visible);
    ASSERT_NE(window, nullptr);
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    const RECT everything{-10, -10, 100, 100};
    // The rectangle is far larger than the surface, so the clip alone limits what is filled.
    ASSERT_TRUE(FillRect(window, &everything, white));
    expect_picture(*screen, screen->bounds(), 0xffffff, [&](int x, int y) { return visible.contains(x, y); },
                   "fill through a clip with a hole");
    EXPECT_EQ(GetPixel(window, 0, 0), RGB(255, 255, 255)) << "logical (0, 0) is the surface's (4, 2)";
    // Logical (5, 3) is surface (9, 5), inside the hole, so GetPixel obeys the clip. BitBlt, by
    // contrast, reads a surface device context without its clip.
    EXPECT_EQ(GetPixel(window, 5, 3), CLR_INVALID) << "inside the hole";

    // The window system moves the window and changes what is visible.
    ASSERT_TRUE(set_dc_origin(window, POINT{0, 0}));
    ASSERT_TRUE(set_dc_clip(window, Region(Rect{0, 0, 2, 2})));
    // dc_target reports the surface, origin and clip that the two calls above just set.
    const auto target = dc_target(window);
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->surface, screen);
    EXPECT_EQ(target->origin.x, 0);
    EXPECT_EQ(target->clip, Region(Rect{0, 0, 2, 2}));
    SetPixel(window, 1, 1, RGB(0, 255, 0));
    SetPixel(window, 3, 3, RGB(0, 255, 0));
    EXPECT_EQ(screen->at(1, 1), 0x00ff00u);
    // Surface (3, 3) lies outside the new 2 x 2 clip, so that SetPixel left it black.
    EXPECT_EQ(screen->at(3, 3), 0u) << "outside the new clip";
    EXPECT_TRUE(destroy_dc(window));
    // A second destroy_dc on the same handle returns false.
    EXPECT_FALSE(destroy_dc(window)) << "a second destroy";
}

}  // namespace
}  // namespace ce::gdi
