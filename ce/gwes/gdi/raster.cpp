/*
 * Implements the canvas primitives and the block copy over a Surface of 0x00RRGGBB pixels. Each
 * primitive adds the canvas origin to logical coordinates and writes only inside the clip
 * rectangles, which the constructor has cut to the surface. fill, blend_mask and blit intersect
 * their area with each clip rectangle in turn, while plot and the lines test single pixels against
 * them. line refuses coordinates beyond kMaxCoordinate, then steps a thin line or tests every
 * pixel near a wide one exactly.
 */
#include "gwes/gdi/raster.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace ce::gdi {

namespace {

// Open interval, so plus or minus kMaxCoordinate itself is refused; callers pass long long sums so
// an origin plus a coordinate cannot overflow int first.
bool coordinate_ok(long long v) { return v > -kMaxCoordinate && v < kMaxCoordinate; }

// c * (255 - a) + fg * a, per channel, rounded.
inline Pixel blend(Pixel dst, Pixel fg, unsigned a) {
    // The +127 rounds to nearest: for a = 128, foreground red 255 over red 0 gives (255 * 128 +
    // 127) / 255 = 128. a = 255 gives the foreground exactly, a = 0 the destination, and the top
    // byte is always 0.
    const unsigned inv = 255 - a;
    const unsigned r = (((fg >> 16) & 0xff) * a + ((dst >> 16) & 0xff) * inv + 127) / 255;
    const unsigned g = (((fg >> 8) & 0xff) * a + ((dst >> 8) & 0xff) * inv + 127) / 255;
    const unsigned b = ((fg & 0xff) * a + (dst & 0xff) * inv + 127) / 255;
    return (r << 16) | (g << 8) | b;
}

constexpr Pixel kColorMask = 0x00ffffffu;

}  // namespace

// Rectangles wholly outside the surface are dropped, so every kept one can be written without
// further bounds checks.
Canvas::Canvas(Surface &surface, Point origin, const std::vector<Rect> &clip) : surface_(&surface), origin_(origin) {
    const Rect bounds = surface.bounds();
    clip_.reserve(clip.size());
    for (const Rect &r : clip) {
        const Rect inside = r.intersect(bounds);
        if (!inside.empty()) clip_.push_back(inside);
    }
}

// Built through the private default constructor so the clip is not cut to the surface again;
// rectangles are only shrunk, so they stay disjoint, and an empty result draws nothing.
Canvas Canvas::limited_to(const Rect &logical) const {
    Canvas c;
    c.surface_ = surface_;
    c.origin_ = origin_;
    const Rect limit = logical.offset(origin_.x, origin_.y);
    for (const Rect &r : clip_) {
        const Rect inside = r.intersect(limit);
        if (!inside.empty()) c.clip_.push_back(inside);
    }
    return c;
}

Rect Canvas::clip_bounds() const {
    // An empty clip gives an empty Rect; otherwise the box around every rectangle, which the lines
    // use to reject far pixels before the per-rectangle test.
    if (clip_.empty()) return {};
    Rect b = clip_.front();
    for (const Rect &r : clip_) {
        b = {std::min(b.left, r.left), std::min(b.top, r.top), std::max(b.right, r.right), std::max(b.bottom, r.bottom)};
    }
    return b;
}

void Canvas::fill(const Rect &logical, Pixel color) const {
    // The clip rectangles are disjoint, so no pixel is filled twice.
    const Rect target = logical.offset(origin_.x, origin_.y);
    for (const Rect &clip : clip_) {
        const Rect r = target.intersect(clip);
        if (r.empty()) continue;
        for (int y = r.top; y < r.bottom; ++y) std::fill_n(surface_->row(y) + r.left, r.width(), color);
    }
}

// The first rectangle holding the point writes it; being disjoint, no other could.
void Canvas::plot(int x, int y, Pixel color) const {
    const int sx = x + origin_.x;
    const int sy = y + origin_.y;
    for (const Rect &clip : clip_) {
        if (clip.contains(sx, sy)) {
            surface_->set(sx, sy, color);
            return;
        }
    }
}

void Canvas::line(Point a, Point b, int width, Pixel color) const {
    const long long ax = static_cast<long long>(a.x) + origin_.x;
    const long long ay = static_cast<long long>(a.y) + origin_.y;
    const long long bx = static_cast<long long>(b.x) + origin_.x;
    const long long by = static_cast<long long>(b.y) + origin_.y;
    // All four endpoints are checked in surface coordinates before either routine runs; an empty
    // clip or a == b draws nothing, since b itself is left out.
    if (!coordinate_ok(ax) || !coordinate_ok(ay) || !coordinate_ok(bx) || !coordinate_ok(by)) return;
    if (clip_.empty() || a == b) return;
    if (width <= 1) {
        thin_line(a, b, color);
    } else {
        // Capping the width keeps width * width * length2 and the across products in wide_line
        // within 128 bits.
        wide_line(a, b, std::min(width, kMaxCoordinate), color);
    }
}

// Steps along the longer axis; the other coordinate is the exact one rounded, halves away from a.
void Canvas::thin_line(Point a, Point b, Pixel color) const {
    const Rect bounds = clip_bounds();
    const long long dx = std::llabs(static_cast<long long>(b.x) - a.x);
    const long long dy = std::llabs(static_cast<long long>(b.y) - a.y);
    const int sx = b.x > a.x ? 1 : -1;
    const int sy = b.y > a.y ? 1 : -1;
    // Ties step along x, so a diagonal with dx == dy moves both coordinates at every step.
    const bool x_major = dx >= dy;
    const long long major = x_major ? dx : dy;
    const long long minor = x_major ? dy : dx;
    long long x = a.x + origin_.x;
    long long y = a.y + origin_.y;
    long long numerator = major;  // 2 * i * minor + major, less the 2 * major already stepped
    // Exactly major pixels are visited. From (0,0) to (4,1): major 4, minor 1, numerator 4, 6, 8
    // (steps y, back to 0), 2, giving (0,0), (1,0), (2,1), (3,1); the exact y of 0.5 at x = 2
    // rounds away from a.
    for (long long i = 0; i < major; ++i) {
        // Only inside the bounding box are x and y cast to int for the per-rectangle test.
        if (x >= bounds.left && x < bounds.right && y >= bounds.top && y < bounds.bottom) {
            for (const Rect &clip : clip_) {
                if (clip.contains(static_cast<int>(x), static_cast<int>(y))) {
                    surface_->set(static_cast<int>(x), static_cast<int>(y), color);
                    break;
                }
            }
        }
        numerator += 2 * minor;
        const bool step_minor = numerator >= 2 * major;
        if (step_minor) numerator -= 2 * major;
        if (x_major) {
            x += sx;
            if (step_minor) y += sy;
        } else {
            y += sy;
            if (step_minor) x += sx;
        }
    }
}

// Exact in integers: with d = b - a and n the normal of d turned to point down (or right, for a
// vertical line), a pixel p is covered when 0 <= (p - a).d < |d|^2 and
// -w |d| <= 2 (p - a).n < w |d|, compared squared.
void Canvas::wide_line(Point a, Point b, int width, Pixel color) const {
    using Wide = __int128;
    const long long ax = static_cast<long long>(a.x) + origin_.x;
    const long long ay = static_cast<long long>(a.y) + origin_.y;
    const long long dx = static_cast<long long>(b.x) - a.x;
    const long long dy = static_cast<long long>(b.y) - a.y;
    // Flipping the quarter-turned direction so ny > 0, or nx > 0 when ny is 0, makes the normal
    // point down or right whichever way a and b run, which fixes the side the half-open width test
    // includes.
    long long nx = -dy;
    long long ny = dx;
    if (ny < 0 || (ny == 0 && nx < 0)) {
        nx = -nx;
        ny = -ny;
    }
    const long long length2 = dx * dx + dy * dy;
    // Squaring -w|d| <= 2 across < w|d| gives 4 across^2 against w^2 |d|^2, compared without a
    // square root; 128 bits keep it exact.
    const Wide limit2 = static_cast<Wide>(width) * width * length2;
    const long long reach = width / 2 + 1;

    const Rect bounds = clip_bounds();
    // The scan box is the segment's box widened by reach, with one more on the exclusive right and
    // bottom, then cut to the clip bounds.
    const long long left = std::max<long long>(std::min(ax, ax + dx) - reach, bounds.left);
    const long long right = std::min<long long>(std::max(ax, ax + dx) + reach + 1, bounds.right);
    const long long top = std::max<long long>(std::min(ay, ay + dy) - reach, bounds.top);
    const long long bottom = std::min<long long>(std::max(ay, ay + dy) + reach + 1, bounds.bottom);
    for (long long y = top; y < bottom; ++y) {
        for (long long x = left; x < right; ++x) {
            const long long px = x - ax;
            const long long py = y - ay;
            const long long along = px * dx + py * dy;
            // along is 0 on the perpendicular through a and length2 on the one through b, so the
            // ends are flat and b's is excluded.
            if (along < 0 || along >= length2) continue;
            const Wide across = static_cast<Wide>(px) * nx + static_cast<Wide>(py) * ny;
            const Wide across4 = 4 * across * across;
            if (across >= 0 ? across4 >= limit2 : across4 > limit2) continue;
            for (const Rect &clip : clip_) {
                if (clip.contains(static_cast<int>(x), static_cast<int>(y))) {
                    surface_->set(static_cast<int>(x), static_cast<int>(y), color);
                    break;
                }
            }
        }
    }
}

void Canvas::blend_mask(int x, int y, const std::uint8_t *mask, int width, int height, int pitch, Pixel color) const {
    const Rect target = Rect::from_size(x + origin_.x, y + origin_.y, width, height);
    for (const Rect &clip : clip_) {
        const Rect r = target.intersect(clip);
        if (r.empty()) continue;
        for (int row = r.top; row < r.bottom; ++row) {
            // The mask pointer is shifted back by target.left so it can be indexed by surface
            // column; its row is row - target.top, and each clip rectangle reads only its own part
            // of the mask.
            const std::uint8_t *coverage = mask + static_cast<std::ptrdiff_t>(row - target.top) * pitch - target.left;
            Pixel *out = surface_->row(row);
            for (int col = r.left; col < r.right; ++col) {
                const unsigned a = coverage[col];
                // Zero coverage leaves the pixel; full coverage writes the colour without the
                // divides.
                if (a == 0) continue;
                out[col] = a == 255 ? color : blend(out[col], color, a);
            }
        }
    }
}

namespace {

// Applies op to each destination pixel and its source pixel, 0 when src is null, masking the
// result to 24 bits so the inverting operations never set the top byte.
template <class Op>
void for_each_pixel(Surface &dest, const Rect &r, const Pixel *src, int src_stride, Op op) {
    for (int y = r.top; y < r.bottom; ++y) {
        Pixel *out = dest.row(y) + r.left;
        const Pixel *in = src ? src + static_cast<std::ptrdiff_t>(y - r.top) * src_stride : nullptr;
        for (int x = 0; x < r.width(); ++x) out[x] = op(out[x], in ? in[x] : 0) & kColorMask;
    }
}

// One destination rectangle; `src` points at the source pixel for its top-left corner.
void blit_rect(Surface &dest, const Rect &r, const Pixel *src, int src_stride, BlitOp op, Pixel pattern) {
    switch (op) {
    // memcpy needs source and destination rows not to overlap; blit snapshots a source that is the
    // destination surface.
    case BlitOp::src_copy:
        for (int y = r.top; y < r.bottom; ++y) {
            std::memcpy(dest.row(y) + r.left, src + static_cast<std::ptrdiff_t>(y - r.top) * src_stride,
                        static_cast<std::size_t>(r.width()) * sizeof(Pixel));
        }
        return;
    case BlitOp::src_paint:
        return for_each_pixel(dest, r, src, src_stride, [](Pixel d, Pixel s) { return d | s; });
    case BlitOp::src_and:
        return for_each_pixel(dest, r, src, src_stride, [](Pixel d, Pixel s) { return d & s; });
    case BlitOp::src_invert:
        return for_each_pixel(dest, r, src, src_stride, [](Pixel d, Pixel s) { return d ^ s; });
    case BlitOp::not_src_copy:
        return for_each_pixel(dest, r, src, src_stride, [](Pixel, Pixel s) { return ~s; });
    case BlitOp::dst_invert:
        return for_each_pixel(dest, r, nullptr, 0, [](Pixel d, Pixel) { return ~d; });
    case BlitOp::pat_copy:
    case BlitOp::blackness:
    case BlitOp::whiteness: {
        // whiteness is every colour bit set, 0x00ffffff; pat_copy fills with pattern as given.
        const Pixel fill = op == BlitOp::pat_copy ? pattern : op == BlitOp::whiteness ? kColorMask : 0;
        for (int y = r.top; y < r.bottom; ++y) std::fill_n(dest.row(y) + r.left, r.width(), fill);
        return;
    }
    }
}

}  // namespace

void blit(const Canvas &dest, int x, int y, int width, int height, const Surface *source, Point source_origin, int sx,
          int sy, BlitOp op, Pixel pattern) {
    if (width <= 0 || height <= 0) return;
    const long long dl = static_cast<long long>(x) + dest.origin().x;
    const long long dt = static_cast<long long>(y) + dest.origin().y;
    const long long sl = static_cast<long long>(sx) + source_origin.x;
    const long long st = static_cast<long long>(sy) + source_origin.y;
    if (!coordinate_ok(dl) || !coordinate_ok(dt) || !coordinate_ok(sl) || !coordinate_ok(st)) return;
    // The far corners are checked too, so the int casts below and the width and height additions
    // cannot wrap.
    if (!coordinate_ok(dl + width) || !coordinate_ok(dt + height) || !coordinate_ok(sl + width) ||
        !coordinate_ok(st + height)) {
        return;
    }
    Rect target = Rect::from_size(static_cast<int>(dl), static_cast<int>(dt), width, height);
    const bool reads = blit_reads_source(op) && source;
    // Surface pixel (x, y) of the destination reads source pixel (x + shift_x, y + shift_y).
    // Example: destination origin (10,0) and x 5 give dl 15; source origin (0,0) and sx 2 give sl
    // 2, so shift_x is -13.
    const int shift_x = static_cast<int>(sl - dl);
    const int shift_y = static_cast<int>(st - dt);
    // The source bounds, moved into destination space, cut the target, so a copy hanging off the
    // source writes only the overlap; an operation that reads a source but got none draws nothing.
    if (reads) {
        // Only what lies inside the source surface is read.
        target = target.intersect(source->bounds().offset(-shift_x, -shift_y));
    } else if (blit_reads_source(op)) {
        return;
    }
    if (target.empty()) return;

    // Reading and writing one surface: read everything first, as if through a buffer.
    std::vector<Pixel> copy;
    int src_stride = 0;
    Rect copied;
    // Copying the readable part to a packed buffer first means overlapping rectangles read the
    // pixels as they were before the copy, whatever order the clip rectangles run in.
    if (reads && source == &dest.surface()) {
        copied = target.offset(shift_x, shift_y);
        copy.resize(static_cast<std::size_t>(copied.width()) * static_cast<std::size_t>(copied.height()));
        for (int row = 0; row < copied.height(); ++row) {
            std::memcpy(copy.data() + static_cast<std::ptrdiff_t>(row) * copied.width(),
                        source->row(copied.top + row) + copied.left, static_cast<std::size_t>(copied.width()) * sizeof(Pixel));
        }
        src_stride = copied.width();
    } else if (reads) {
        src_stride = source->stride();
    }

    // Each clip rectangle gets its own source pointer, offset by the shift, so source and
    // destination rows line up.
    for (const Rect &clip : dest.clip()) {
        const Rect r = target.intersect(clip);
        if (r.empty()) continue;
        const Pixel *src = nullptr;
        // The snapshot is indexed from copied's corner with its packed stride; without one the
        // source surface is read in place.
        if (reads && !copy.empty()) {
            src = copy.data() + static_cast<std::ptrdiff_t>(r.top + shift_y - copied.top) * src_stride +
                  (r.left + shift_x - copied.left);
        } else if (reads) {
            src = source->row(r.top + shift_y) + (r.left + shift_x);
        }
        blit_rect(dest.surface(), r, src, src_stride, op, pattern);
    }
}

}  // namespace ce::gdi
