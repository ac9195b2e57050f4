/*
 * Keeps a region in the canonical band form its header describes and builds every set operation on
 * one sweep, combine. The sweep cuts the plane at each rectangle's top and bottom, cuts each band
 * at each span edge, and keeps or drops each cell by the operation. united, intersected and
 * subtracted only pick the operation. from_rects folds rectangles in one at a time through united,
 * and offset moves every rectangle alike, which keeps the form canonical. Each operation returns a
 * new region and leaves both inputs unchanged.
 */
#include "gwes/gdi/region.h"

#include <algorithm>
#include <climits>

namespace ce::gdi {

namespace {

struct Span {
    int left;
    int right;
    friend bool operator==(const Span &, const Span &) = default;
};

// The columns a canonical region covers within the band [top, bottom), which lies inside one of
// its own bands or outside all of them.
std::vector<Span> spans_in_band(const std::vector<Rect> &rects, int top, int bottom) {
    std::vector<Span> spans;
    for (const Rect &r : rects) {
        // The region is canonical and the band lies inside one of its bands or outside all of
        // them, so each rectangle either covers the whole band or misses it, and only full cover
        // needs testing.
        if (r.top <= top && r.bottom >= bottom) spans.push_back({r.left, r.right});
    }
    return spans;
}

bool inside(const std::vector<Span> &spans, int x) {
    // Spans are half-open: a span {2, 5} holds x = 2 through 4, not 5.
    return std::any_of(spans.begin(), spans.end(), [x](const Span &s) { return x >= s.left && x < s.right; });
}

}  // namespace

Region::Region(const Rect &rect) {
    // An empty rectangle gives the empty region, so no stored rectangle is ever empty.
    if (!rect.empty()) rects_.push_back(rect);
}

Region Region::from_rects(std::span<const Rect> rects) {
    Region result;
    // Each rectangle goes through the full sweep, so overlapping and duplicate rectangles merge
    // into one canonical set.
    for (const Rect &r : rects) result = result.united(Region(r));
    return result;
}

Rect Region::bounds() const {
    if (rects_.empty()) return {};
    // Starting at the extremes lets the first rectangle replace every side; the empty case has
    // already returned above.
    Rect b{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (const Rect &r : rects_) {
        b = {std::min(b.left, r.left), std::min(b.top, r.top), std::max(b.right, r.right), std::max(b.bottom, r.bottom)};
    }
    return b;
}

bool Region::contains(int x, int y) const {
    return std::any_of(rects_.begin(), rects_.end(), [x, y](const Rect &r) { return r.contains(x, y); });
}

Region Region::united(const Region &other) const { return combine(*this, other, Op::unite); }
Region Region::intersected(const Region &other) const { return combine(*this, other, Op::intersect); }
Region Region::subtracted(const Region &other) const { return combine(*this, other, Op::subtract); }

Region Region::offset(int dx, int dy) const {
    Region result;
    result.rects_.reserve(rects_.size());
    for (const Rect &r : rects_) result.rects_.push_back(r.offset(dx, dy));
    return result;
}

// Cuts the plane into bands at every top and bottom edge of both regions; inside a band each
// region is a list of column spans, which combine column by column.
Region Region::combine(const Region &a, const Region &b, Op op) {
    // A union with an empty side is the other side, subtracting nothing leaves a, and an empty a,
    // or intersecting with nothing, gives the empty region.
    if (op == Op::unite && a.empty()) return b;
    if ((op == Op::unite || op == Op::subtract) && b.empty()) return a;
    if (a.empty() || (op == Op::intersect && b.empty())) return {};

    std::vector<int> ys;
    for (const Region *region : {&a, &b}) {
        for (const Rect &r : region->rects_) {
            ys.push_back(r.top);
            ys.push_back(r.bottom);
        }
    }
    // Between two neighbouring edges, every rectangle of either region covers all of the band or
    // none of it, which spans_in_band relies on.
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    Region result;
    std::size_t last_band = 0;  // index of the first rectangle of the last band written
    std::vector<Span> last_spans;
    for (std::size_t i = 0; i + 1 < ys.size(); ++i) {
        const int top = ys[i];
        const int bottom = ys[i + 1];
        const std::vector<Span> sa = spans_in_band(a.rects_, top, bottom);
        const std::vector<Span> sb = spans_in_band(b.rects_, top, bottom);
        std::vector<int> xs;
        for (const auto *spans : {&sa, &sb}) {
            for (const Span &s : *spans) {
                xs.push_back(s.left);
                xs.push_back(s.right);
            }
        }
        std::sort(xs.begin(), xs.end());
        xs.erase(std::unique(xs.begin(), xs.end()), xs.end());

        std::vector<Span> spans;
        for (std::size_t j = 0; j + 1 < xs.size(); ++j) {
            // Every span edge of both regions is in xs, so each cell [xs[j], xs[j+1]) is wholly in
            // or out of each region, and its left column decides it. Example: uniting {0,0,10,10}
            // with {5,0,15,10} gives xs 0, 5, 10, 15; the cells 0–5 (a), 5–10 (both) and 10–15 (b)
            // merge into one span 0–15.
            const bool in_a = inside(sa, xs[j]);
            const bool in_b = inside(sb, xs[j]);
            const bool in = op == Op::unite ? (in_a || in_b) : op == Op::intersect ? (in_a && in_b) : (in_a && !in_b);
            if (!in) continue;
            // A cell that touches the last kept span lengthens it, so the spans within a band
            // never touch.
            if (!spans.empty() && spans.back().right == xs[j]) {
                spans.back().right = xs[j + 1];
            } else {
                spans.push_back({xs[j], xs[j + 1]});
            }
        }
        // A band that keeps nothing is skipped, so a gap makes the bottom == top test below fail.
        if (spans.empty()) continue;

        // A band right below the last written band with the same spans lengthens that band's
        // rectangles instead of adding new ones, so no two touching bands have the same columns.
        const bool extends = !result.rects_.empty() && result.rects_.back().bottom == top && spans == last_spans;
        if (extends) {
            for (std::size_t k = last_band; k < result.rects_.size(); ++k) result.rects_[k].bottom = bottom;
        } else {
            last_band = result.rects_.size();
            for (const Span &s : spans) result.rects_.push_back({s.left, top, s.right, bottom});
            last_spans = std::move(spans);
        }
    }
    return result;
}

}  // namespace ce::gdi
