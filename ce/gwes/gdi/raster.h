// Pixel work on a surface through a clip: fills, lines, masks and block copies. Coordinates are
// the caller's (logical); the canvas adds its origin to land on the surface.
#pragma once

#include <cstdint>
#include <vector>

#include "gwes/gdi/geometry.h"
#include "gwes/gdi/surface.h"

namespace ce::gdi {

// Coordinates beyond this are refused: they would overflow the exact line arithmetic, and no
// surface comes near them.
inline constexpr int kMaxCoordinate = 1 << 27;

class Canvas {
public:
    // `clip` in surface coordinates, disjoint; it is cut to the surface's bounds here.
    Canvas(Surface &surface, Point origin, const std::vector<Rect> &clip);

    Surface &surface() const { return *surface_; }
    Point origin() const { return origin_; }
    // Surface coordinates, inside the surface, disjoint.
    const std::vector<Rect> &clip() const { return clip_; }
    // The same canvas, further limited to a logical rectangle.
    Canvas limited_to(const Rect &logical) const;

    void fill(const Rect &logical, Pixel color) const;
    void plot(int x, int y, Pixel color) const;
    // From a to b, b itself left out. Width 0 or 1 steps pixel by pixel; a wider line covers the
    // pixels whose centre lies within width / 2 of the segment, measured across it (a pixel
    // exactly width / 2 away counts on the side above, or left of, a line), and along it from a up
    // to but not including b: flat ends, so a line of width w is w pixels thick.
    void line(Point a, Point b, int width, Pixel color) const;
    // Blends `color` over the surface by an 8-bit coverage mask whose top-left lands at (x, y).
    void blend_mask(int x, int y, const std::uint8_t *mask, int width, int height, int pitch, Pixel color) const;

private:
    Canvas() = default;
    void thin_line(Point a, Point b, Pixel color) const;
    void wide_line(Point a, Point b, int width, Pixel color) const;
    Rect clip_bounds() const;

    Surface *surface_ = nullptr;
    Point origin_;
    std::vector<Rect> clip_;
};

// Raster operations of a block copy, by what they read.
enum class BlitOp {
    src_copy,     // S
    src_paint,    // S | D
    src_and,      // S & D
    src_invert,   // S ^ D
    not_src_copy, // ~S
    pat_copy,     // P
    dst_invert,   // ~D
    blackness,    // 0
    whiteness,    // 1
};

inline bool blit_reads_source(BlitOp op) {
    return op == BlitOp::src_copy || op == BlitOp::src_paint || op == BlitOp::src_and || op == BlitOp::src_invert ||
           op == BlitOp::not_src_copy;
}

// Copies width x height pixels from the logical (sx, sy) of `source` (origin `source_origin`) to
// the logical (x, y) of `dest`. Only pixels that lie inside the source surface are read; only
// the destination's clip is written. The same surface on both sides copies as if through a
// buffer. `pattern` is the brush colour for pat_copy.
void blit(const Canvas &dest, int x, int y, int width, int height, const Surface *source, Point source_origin, int sx,
          int sy, BlitOp op, Pixel pattern);

}  // namespace ce::gdi
