/*
 * Checks Region, a pixel set held as a list of rectangles, against what each pixel should be.
 * describe prints the stored rectangles for failure messages. expect_pixels compares contains()
 * with a predicate over a fixed window. expect_disjoint checks that no two stored rectangles
 * overlap. The tests cover union, intersection and difference of two overlapping squares, the
 * canonical form after a hole is cut and refilled, building from pieces, empty inputs, and offset.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "gwes/gdi/region.h"

namespace ce::gdi {
namespace {

std::string describe(const Region &region) {
    std::ostringstream out;
    out << "{";
    // Rectangles print half-open as (left,top)-(right,bottom), in the order rects() returns them.
    for (const Rect &r : region.rects()) out << " (" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
    out << " }";
    return out.str();
}

// Every pixel of a small window, tested one by one against a predicate.
void expect_pixels(const Region &region, const std::function<bool(int, int)> &inside, const std::string &what) {
    // The window runs from -2 to 21 on both axes, two pixels past every shape given to it, so
    // pixels leaking just outside a shape are caught too.
    for (int y = -2; y < 22; ++y) {
        for (int x = -2; x < 22; ++x) {
            // ASSERT returns from this helper at the first wrong pixel, so a bad region gives one
            // message rather than hundreds.
            ASSERT_EQ(region.contains(x, y), inside(x, y))
                << what << ": pixel (" << x << "," << y << ") expected " << (inside(x, y) ? "inside" : "outside")
                << ", region " << describe(region);
        }
    }
}

// No two rectangles of a region share a pixel.
void expect_disjoint(const Region &region) {
    const auto &rects = region.rects();
    for (std::size_t i = 0; i < rects.size(); ++i) {
        for (std::size_t j = i + 1; j < rects.size(); ++j) {
            // Rectangles that only touch along an edge have an empty intersection, so they count
            // as disjoint.
            EXPECT_TRUE(rects[i].intersect(rects[j]).empty()) << "overlapping rectangles in " << describe(region);
        }
    }
}

// kA and kB overlap in the square (6,6)-(10,10), so each boolean operation gives a shape that
// differs from both inputs.
const Rect kA{2, 2, 10, 10};
const Rect kB{6, 6, 14, 14};

struct OpCase {
    const char *name;
    Region (*combine)(const Region &, const Region &);
    // Maps a pixel's membership in A and in B to its expected membership in the result.
    bool (*expected)(bool in_a, bool in_b);
};

TEST(Region, BooleanOperationsMatchPixelByPixel) {
    const OpCase cases[] = {
        {"union", [](const Region &a, const Region &b) { return a.united(b); }, [](bool a, bool b) { return a || b; }},
        {"intersection", [](const Region &a, const Region &b) { return a.intersected(b); },
         [](bool a, bool b) { return a && b; }},
        {"difference", [](const Region &a, const Region &b) { return a.subtracted(b); },
         [](bool a, bool b) { return a && !b; }},
    };
    for (const OpCase &c : cases) {
        const Region result = c.combine(Region(kA), Region(kB));
        // The expectation comes from Rect::contains on the two plain rectangles, so it does not
        // depend on how Region splits its rectangles.
        expect_pixels(result, [&](int x, int y) { return c.expected(kA.contains(x, y), kB.contains(x, y)); }, c.name);
        expect_disjoint(result);
    }
}

TEST(Region, HoleAndItsRefill) {
    // A 20x20 square with the 10x10 centre removed, leaving a ring five pixels wide.
    const Region frame = Region(Rect{0, 0, 20, 20}).subtracted(Region(Rect{5, 5, 15, 15}));
    expect_pixels(frame, [](int x, int y) { return Rect{0, 0, 20, 20}.contains(x, y) && !Rect{5, 5, 15, 15}.contains(x, y); },
                  "frame");
    // A square ring cannot be covered by fewer than four disjoint rectangles, so four is the
    // expected count.
    EXPECT_EQ(frame.rects().size(), 4u) << describe(frame);
    EXPECT_EQ(frame.bounds(), (Rect{0, 0, 20, 20}));
    // Filling the hole again gives back the one rectangle: the form is canonical.
    EXPECT_EQ(frame.united(Region(Rect{5, 5, 15, 15})), Region(Rect{0, 0, 20, 20})) << describe(frame);
}

TEST(Region, SameSetSameForm) {
    const std::vector<Rect> pieces{{0, 0, 5, 10}, {5, 0, 10, 10}, {0, 10, 10, 12}};
    // Three pieces that tile (0,0)-(10,12) exactly must merge into the single rectangle, because
    // equality compares stored forms.
    EXPECT_EQ(Region::from_rects(pieces), Region(Rect{0, 0, 10, 12})) << describe(Region::from_rects(pieces));
    // The first rectangle appears twice and overlaps the second, so from_rects must drop both the
    // duplicate and the overlap.
    const std::vector<Rect> overlapping{{0, 0, 8, 8}, {4, 4, 12, 12}, {0, 0, 8, 8}};
    const Region r = Region::from_rects(overlapping);
    expect_disjoint(r);
    EXPECT_EQ(r, Region(Rect{0, 0, 8, 8}).united(Region(Rect{4, 4, 12, 12})));
}

TEST(Region, EmptyCases) {
    const Region none;
    EXPECT_TRUE(none.empty());
    // Width zero: left and right are both 5.
    EXPECT_TRUE(Region(Rect{5, 5, 5, 9}).empty()) << "zero-width rectangle";
    // Right 2 lies left of left 5, which also counts as empty.
    EXPECT_TRUE(Region(Rect{5, 5, 2, 9}).empty()) << "inverted rectangle";
    EXPECT_EQ(none.bounds(), Rect{});
    EXPECT_EQ(Region(kA).united(none), Region(kA));
    EXPECT_EQ(none.united(Region(kA)), Region(kA));
    EXPECT_TRUE(Region(kA).intersected(none).empty());
    EXPECT_TRUE(none.subtracted(Region(kA)).empty());
    EXPECT_TRUE(Region(kA).subtracted(Region(kA)).empty());
    // Right edges are exclusive, so x = 5 belongs only to the second rectangle.
    EXPECT_TRUE(Region(Rect{0, 0, 5, 5}).intersected(Region(Rect{5, 0, 10, 5})).empty()) << "touching edges share nothing";
}

TEST(Region, OffsetMovesEveryPixel) {
    const Region frame = Region(Rect{0, 0, 10, 10}).subtracted(Region(Rect{3, 3, 6, 6}));
    // offset(-4, 7) moves every pixel 4 left and 7 down, so moved holds (x,y) exactly when frame
    // holds (x+4, y-7).
    const Region moved = frame.offset(-4, 7);
    for (int y = -2; y < 22; ++y) {
        // x from -6 to 11 and y from -2 to 21 cover the moved bounds (-4,7)-(6,17) with two pixels
        // to spare.
        for (int x = -6; x < 12; ++x) {
            ASSERT_EQ(moved.contains(x, y), frame.contains(x + 4, y - 7)) << "pixel (" << x << "," << y << ")";
        }
    }
    // The original bounds (0,0)-(10,10) shifted by (-4,7).
    EXPECT_EQ(moved.bounds(), (Rect{-4, 7, 6, 17}));
}

}  // namespace
}  // namespace ce::gdi
