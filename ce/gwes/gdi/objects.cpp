/*
 * Works out fonts' pixel metrics from their engine's face units, and keeps device context state
 * and the handle table that every GDI object lives in. A DeviceContext guards its surface, origin,
 * clip and selected objects with its mutex, and keeps its clip cut to the surface as rectangles
 * for drawing. ObjectTable hands out handles and counts selections, so a selected or stock object
 * is not removed. The stock objects are made and entered on first use.
 */
#include "gwes/gdi/objects.h"

#include <utility>
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace ce::gdi {

namespace {

// Rounds units * pixels / per to the nearest whole number, so 1900 units at 24 pixels over 2400
// gives 19.
int scaled(int units, int pixels, int per) {
    return static_cast<int>(std::lround(static_cast<double>(units) * pixels / per));
}

// The largest text cell a font may ask for.
constexpr int kMaxCellHeight = 1024;

}  // namespace

std::shared_ptr<Font> Font::create(const LOGFONTW &request, std::shared_ptr<FontEngine> engine) {
    if (!engine) return nullptr;
    auto font = std::make_shared<Font>(Key{}, request, std::move(engine));
    const FaceUnits &u = font->engine_->units();
    const int cell_units = u.ascender + u.descender;
    FontMetrics &m = font->metrics_;
    const long long asked = request.lfHeight;
    if (asked < 0) {
        // A character (em) height.
        m.ppem = static_cast<int>(std::min<long long>(-asked, kMaxCellHeight));
        m.ascent = scaled(u.ascender, m.ppem, u.units_per_em);
        m.descent = scaled(u.descender, m.ppem, u.units_per_em);
    } else {
        // A cell height, split between ascent and descent as the face splits it.
        const int cell = asked == 0 ? kDefaultCellHeight : static_cast<int>(std::min<long long>(asked, kMaxCellHeight));
        m.ppem = std::max(1, scaled(cell, u.units_per_em, cell_units));
        m.ascent = scaled(u.ascender, cell, cell_units);
        m.descent = cell - m.ascent;
    }
    m.height = m.ascent + m.descent;
    // FW_DONTCARE becomes FW_NORMAL, other weights are kept in 1 to 1000, and bold means
    // FW_SEMIBOLD or heavier.
    m.weight = request.lfWeight == FW_DONTCARE ? FW_NORMAL : std::clamp<int>(request.lfWeight, 1, 1000);
    m.bold = m.weight >= FW_SEMIBOLD;
    m.italic = request.lfItalic != 0;
    m.underline = request.lfUnderline != 0;
    m.strike_out = request.lfStrikeOut != 0;
    m.line_thickness = std::max(1, scaled(u.underline_thickness, m.ppem, u.units_per_em));
    // The underline's offset below the baseline is kept in 1 to descent - 1, so it starts inside
    // the descent; a descent of 2 or less still gives 1.
    m.underline_offset = std::clamp(scaled(u.underline_position, m.ppem, u.units_per_em), 1, std::max(1, m.descent - 1));
    // At 20 ppem the strike-out sits 6 pixels above the baseline.
    m.strike_out_offset = std::max(1, m.ppem * 3 / 10);
    const char32_t x = U'x';
    // The advance of 'x' in this font's style becomes the average width.
    const auto glyphs = font->engine_->glyphs(font->style(), std::span(&x, 1));
    m.average_width = glyphs.front()->advance;
    // Bold adds a 24th of ppem, and at least 1, to the face's widest advance.
    m.max_width = scaled(u.max_advance, m.ppem, u.units_per_em) + (m.bold ? std::max(1, m.ppem / 24) : 0);
    return font;
}

DeviceContext::DeviceContext(Target target, std::shared_ptr<Surface> surface, Point origin, std::optional<Region> clip,
                             DcState state)
    : target_(target), surface_(std::move(surface)), origin_(origin), clip_(std::move(clip)), state_(std::move(state)) {
    // The context is not shared yet, so the clip rectangles are filled without taking mutex_.
    update_clip_rects();
}

std::shared_ptr<Surface> DeviceContext::surface() const {
    std::lock_guard lock(mutex_);
    return surface_;
}

Point DeviceContext::origin() const {
    std::lock_guard lock(mutex_);
    return origin_;
}

std::optional<Region> DeviceContext::clip() const {
    std::lock_guard lock(mutex_);
    return clip_;
}

void DeviceContext::set_origin(Point origin) {
    std::lock_guard lock(mutex_);
    origin_ = origin;
}

void DeviceContext::set_clip(std::optional<Region> clip) {
    std::lock_guard lock(mutex_);
    clip_ = std::move(clip);
    update_clip_rects();
}

void DeviceContext::set_live_clip(std::function<Region()> live_clip) {
    std::lock_guard lock(mutex_);
    live_clip_ = std::move(live_clip);
}

// Intersects each stored clip rectangle with each rectangle of the region live_clip_ gives now,
// dropping empty ones. The result is a member that holds until the next call; blit_between calls
// this with the context and surface locked.
const std::vector<Rect> &DeviceContext::live_clip_rects() {
    if (!live_clip_) return clip_rects_;
    Region live = live_clip_();
    live_rects_.clear();
    for (const Rect &r : clip_rects_) {
        for (const Rect &v : live.rects()) {
            Rect both = r.intersect(v);
            if (!both.empty()) live_rects_.push_back(both);
        }
    }
    return live_rects_;
}

// Cuts the clip region to the surface's bounds, or uses the whole bounds when there is no clip; an
// empty surface leaves no rectangles, so nothing is drawn.
void DeviceContext::update_clip_rects() {
    clip_rects_.clear();
    const Rect bounds = surface_->bounds();
    if (!clip_) {
        if (!bounds.empty()) clip_rects_.push_back(bounds);
        return;
    }
    for (const Rect &r : clip_->rects()) {
        const Rect inside = r.intersect(bounds);
        if (!inside.empty()) clip_rects_.push_back(inside);
    }
}

// Swaps the object in for the one of its kind and returns the old one, null if there was none. A
// bitmap also becomes the drawing surface, so the clip rectangles are remade; a dc kind changes
// nothing.
std::shared_ptr<GdiObject> DeviceContext::exchange(const std::shared_ptr<GdiObject> &object) {
    std::lock_guard lock(mutex_);
    switch (object->kind()) {
    case ObjectKind::pen:
        return std::exchange(state_.pen, std::static_pointer_cast<Pen>(object));
    case ObjectKind::brush:
        return std::exchange(state_.brush, std::static_pointer_cast<Brush>(object));
    case ObjectKind::font:
        return std::exchange(state_.font, std::static_pointer_cast<Font>(object));
    case ObjectKind::bitmap: {
        auto bitmap = std::static_pointer_cast<Bitmap>(object);
        surface_ = bitmap->surface();
        update_clip_rects();
        return std::exchange(state_.bitmap, std::move(bitmap));
    }
    case ObjectKind::dc:
        break;
    }
    return nullptr;
}

std::vector<std::shared_ptr<GdiObject>> DeviceContext::release_all() {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<GdiObject>> held;
    if (state_.pen) held.push_back(std::move(state_.pen));
    if (state_.brush) held.push_back(std::move(state_.brush));
    if (state_.font) held.push_back(std::move(state_.font));
    if (state_.bitmap) held.push_back(std::move(state_.bitmap));
    return held;
}

void blit_between(DeviceContext &dest, int x, int y, int width, int height, DeviceContext *source, int sx, int sy,
                  BlitOp op) {
    // Takes the source's surface and origin, and the destination brush's colour as the pattern
    // when it paints, 0 otherwise.
    const auto copy = [&] {
        std::shared_ptr<Surface> from = source ? source->surface_ : nullptr;
        const Point from_origin = source ? source->origin_ : Point{};
        const Pixel pattern =
            dest.state_.brush && dest.state_.brush->paints() ? pixel_from_colorref(dest.state_.brush->color()) : 0;
        // Two different surfaces are locked together by scoped_lock, which avoids deadlock between
        // blits in opposite directions; a shared surface, or no source, is locked just once.
        if (from && from != dest.surface_) {
            std::scoped_lock pixels(dest.surface_->mutex(), from->mutex());
            const Canvas canvas(*dest.surface_, dest.origin_, dest.live_clip_rects());
            blit(canvas, x, y, width, height, from.get(), from_origin, sx, sy, op, pattern);
        } else {
            std::lock_guard pixels(dest.surface_->mutex());
            const Canvas canvas(*dest.surface_, dest.origin_, dest.live_clip_rects());
            blit(canvas, x, y, width, height, from.get(), from_origin, sx, sy, op, pattern);
        }
    };
    // Context mutexes are taken before surface mutexes: both together for two contexts, one for a
    // blit within one context.
    if (source && source != &dest) {
        std::scoped_lock both(dest.mutex_, source->mutex_);
        copy();
    } else {
        std::lock_guard one(dest.mutex_);
        copy();
    }
}

HGDIOBJ ObjectTable::insert(std::shared_ptr<GdiObject> object, bool stock) {
    if (!object) return nullptr;
    std::lock_guard lock(mutex_);
    // Each handle is the counter's value, which grows by 4 per object; the object also records its
    // own handle and stock flag.
    const std::uintptr_t value = next_;
    next_ += 4;
    object->handle_ = reinterpret_cast<HGDIOBJ>(value);
    object->stock_ = stock;
    HGDIOBJ handle = object->handle_;
    objects_.emplace(value, std::move(object));
    return handle;
}

std::shared_ptr<GdiObject> ObjectTable::find(const void *handle) const {
    std::lock_guard lock(mutex_);
    const auto found = objects_.find(reinterpret_cast<std::uintptr_t>(handle));
    return found == objects_.end() ? nullptr : found->second;
}

// Unknown, stock and selected objects stay; only an unselected, non-stock object is erased.
ObjectTable::Removal ObjectTable::remove(const void *handle) {
    std::shared_ptr<GdiObject> removed;  // freed after the lock is let go
    std::lock_guard lock(mutex_);
    const auto found = objects_.find(reinterpret_cast<std::uintptr_t>(handle));
    if (found == objects_.end()) return Removal::unknown;
    if (found->second->stock_) return Removal::stock;
    if (found->second->selections_ > 0) return Removal::selected;
    removed = std::move(found->second);
    objects_.erase(found);
    return Removal::removed;
}

std::shared_ptr<GdiObject> ObjectTable::acquire(const void *handle) {
    std::lock_guard lock(mutex_);
    const auto found = objects_.find(reinterpret_cast<std::uintptr_t>(handle));
    if (found == objects_.end()) return nullptr;
    GdiObject &object = *found->second;
    // A bitmap is the target of one memory device context at a time.
    if (object.kind() == ObjectKind::bitmap && !object.stock_ && object.selections_ > 0) return nullptr;
    ++object.selections_;
    return found->second;
}

void ObjectTable::acquire(GdiObject &object) {
    std::lock_guard lock(mutex_);
    ++object.selections_;
}

void ObjectTable::release(GdiObject &object) {
    std::lock_guard lock(mutex_);
    // Never drops below zero, so extra releases leave the count at zero.
    if (object.selections_ > 0) --object.selections_;
}

ObjectTable &object_table() {
    static ObjectTable table;
    return table;
}

namespace {

struct StockObjects {
    // Slots up to DEFAULT_GUI_FONT, indexed by stock object number; slots never filled stay null.
    std::array<std::shared_ptr<GdiObject>, DEFAULT_GUI_FONT + 1> by_index;
    std::shared_ptr<Bitmap> bitmap;
};

const StockObjects &stock() {
    static const StockObjects objects = [] {
        StockObjects s;
        ObjectTable &table = object_table();
        const auto add = [&](int index, std::shared_ptr<GdiObject> object) {
            table.insert(object, true);
            s.by_index[static_cast<std::size_t>(index)] = std::move(object);
        };
        add(WHITE_BRUSH, Brush::solid(RGB(255, 255, 255)));
        add(LTGRAY_BRUSH, Brush::solid(RGB(192, 192, 192)));
        add(GRAY_BRUSH, Brush::solid(RGB(128, 128, 128)));
        add(DKGRAY_BRUSH, Brush::solid(RGB(64, 64, 64)));
        add(BLACK_BRUSH, Brush::solid(RGB(0, 0, 0)));
        add(NULL_BRUSH, Brush::hollow());
        add(WHITE_PEN, std::make_shared<Pen>(PS_SOLID, 1, RGB(255, 255, 255)));
        add(BLACK_PEN, std::make_shared<Pen>(PS_SOLID, 1, RGB(0, 0, 0)));
        add(NULL_PEN, std::make_shared<Pen>(PS_NULL, 1, RGB(0, 0, 0)));
        // An all-zero LOGFONTW has lfHeight 0, so both fonts take the default cell height. They
        // are separate objects with separate handles, and with a null engine neither is added.
        LOGFONTW system{};
        if (auto font = Font::create(system, system_font_engine())) {
            add(SYSTEM_FONT, font);
            add(DEFAULT_GUI_FONT, Font::create(system, system_font_engine()));
        }
        // As a stock object this 1x1 bitmap can be selected into many contexts, since acquire
        // limits only non-stock bitmaps.
        s.bitmap = std::make_shared<Bitmap>(std::make_shared<Surface>(1, 1));
        table.insert(s.bitmap, true);
        return s;
    }();
    return objects;
}

}  // namespace

std::shared_ptr<GdiObject> stock_object(int index) {
    if (index < 0 || index > DEFAULT_GUI_FONT) return nullptr;
    return stock().by_index[static_cast<std::size_t>(index)];
}

std::shared_ptr<Bitmap> stock_bitmap() { return stock().bitmap; }

// Counts a selection on the stock pen, brush and font so later releases balance; a null font is
// skipped.
DcState default_dc_state() {
    DcState state;
    state.pen = std::static_pointer_cast<Pen>(stock_object(BLACK_PEN));
    state.brush = std::static_pointer_cast<Brush>(stock_object(WHITE_BRUSH));
    state.font = std::static_pointer_cast<Font>(stock_object(SYSTEM_FONT));
    ObjectTable &table = object_table();
    for (GdiObject *object : {static_cast<GdiObject *>(state.pen.get()), static_cast<GdiObject *>(state.brush.get()),
                              static_cast<GdiObject *>(state.font.get())}) {
        if (object) table.acquire(*object);
    }
    return state;
}

}  // namespace ce::gdi
