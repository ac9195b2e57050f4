// The drawing objects that GDI handles name, and the process-wide table of those handles.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "gwes/gdi/font_engine.h"
#include "gwes/gdi/geometry.h"
#include "gwes/gdi/raster.h"
#include "gwes/gdi/region.h"
#include "gwes/gdi/surface.h"
#include "windef.h"
#include "wingdi.h"

namespace ce::gdi {

enum class ObjectKind { pen, brush, font, bitmap, dc };

class GdiObject {
public:
    GdiObject() = default;
    GdiObject(const GdiObject &) = delete;
    GdiObject &operator=(const GdiObject &) = delete;
    virtual ~GdiObject() = default;

    virtual ObjectKind kind() const = 0;
    // Set once, when the table takes the object.
    HGDIOBJ handle() const { return handle_; }
    bool is_stock() const { return stock_; }

private:
    friend class ObjectTable;
    HGDIOBJ handle_ = nullptr;
    bool stock_ = false;
    int selections_ = 0;  // device contexts holding it; under the table's lock
};

class Pen final : public GdiObject {
public:
    Pen(int style, int width, COLORREF color) : style_(style), width_(width), color_(color) {}
    ObjectKind kind() const override { return ObjectKind::pen; }
    bool draws() const { return style_ != PS_NULL; }
    int style() const { return style_; }
    int width() const { return width_; }
    COLORREF color() const { return color_; }

private:
    int style_;
    int width_;
    COLORREF color_;
};

class Brush final : public GdiObject {
public:
    static std::shared_ptr<Brush> solid(COLORREF color) { return std::make_shared<Brush>(false, color); }
    static std::shared_ptr<Brush> hollow() { return std::make_shared<Brush>(true, 0); }
    Brush(bool hollow, COLORREF color) : hollow_(hollow), color_(color) {}
    ObjectKind kind() const override { return ObjectKind::brush; }
    bool paints() const { return !hollow_; }
    COLORREF color() const { return color_; }

private:
    bool hollow_;
    COLORREF color_;
};

class Bitmap final : public GdiObject {
public:
    explicit Bitmap(std::shared_ptr<Surface> surface) : surface_(std::move(surface)) {}
    ObjectKind kind() const override { return ObjectKind::bitmap; }
    const std::shared_ptr<Surface> &surface() const { return surface_; }

private:
    std::shared_ptr<Surface> surface_;
};

// A font's sizes in pixels, fixed when it is created.
struct FontMetrics {
    int ppem = 0;
    int ascent = 0;
    int descent = 0;
    int height = 0;  // ascent + descent: the text cell
    int average_width = 0;
    int max_width = 0;
    int weight = FW_NORMAL;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike_out = false;
    int underline_offset = 0;  // below the baseline
    int line_thickness = 1;
    int strike_out_offset = 0;  // above the baseline
};

// Every face name draws with the one system font; height, weight, italic, underline and
// strike-out are honoured.
class Font final : public GdiObject {
public:
    // A zero height asks for a text cell of this many pixels.
    static constexpr int kDefaultCellHeight = 16;

    static std::shared_ptr<Font> create(const LOGFONTW &request, std::shared_ptr<FontEngine> engine);
    ObjectKind kind() const override { return ObjectKind::font; }
    const LOGFONTW &request() const { return request_; }
    const FontMetrics &metrics() const { return metrics_; }
    GlyphStyle style() const { return {metrics_.ppem, metrics_.bold, metrics_.italic}; }
    FontEngine &engine() const { return *engine_; }

private:
    struct Key {
        explicit Key() = default;
    };

public:
    Font(Key, const LOGFONTW &request, std::shared_ptr<FontEngine> engine) : request_(request), engine_(std::move(engine)) {}

private:
    LOGFONTW request_;
    std::shared_ptr<FontEngine> engine_;
    FontMetrics metrics_;
};

// What a device context draws with, besides its target.
struct DcState {
    std::shared_ptr<Pen> pen;
    std::shared_ptr<Brush> brush;
    std::shared_ptr<Font> font;  // null only when the system font is missing
    std::shared_ptr<Bitmap> bitmap;  // memory device contexts only
    COLORREF text_color = 0x000000;
    COLORREF background_color = 0xffffff;
    int background_mode = OPAQUE;
    UINT text_align = TA_LEFT | TA_TOP;
    Point position;
};

class DeviceContext final : public GdiObject {
public:
    // A memory device context draws into its selected bitmap; a surface device context into a
    // surface given by the window system, at an origin and through a clip.
    enum class Target { memory, surface };

    DeviceContext(Target target, std::shared_ptr<Surface> surface, Point origin, std::optional<Region> clip, DcState state);
    ObjectKind kind() const override { return ObjectKind::dc; }
    Target target() const { return target_; }

    // Runs f(state) under the context's lock.
    template <class F>
    auto with_state(F &&f) {
        std::lock_guard lock(mutex_);
        return f(state_);
    }
    // Runs f(canvas, state) under the context's lock and its surface's.
    template <class F>
    auto draw(F &&f) {
        std::lock_guard lock(mutex_);
        std::lock_guard pixels(surface_->mutex());
        const Canvas canvas(*surface_, origin_, live_clip_rects());
        return f(canvas, state_);
    }

    std::shared_ptr<Surface> surface() const;
    Point origin() const;
    std::optional<Region> clip() const;
    void set_origin(Point origin);
    void set_clip(std::optional<Region> clip);
    // A further clip read afresh, under the surface's lock, at every drawing operation: what of a
    // window is visible can change between two operations.
    void set_live_clip(std::function<Region()> live_clip);

    // Puts `object` in the slot of its kind and gives back what was there. Selecting a bitmap
    // retargets a memory device context.
    std::shared_ptr<GdiObject> exchange(const std::shared_ptr<GdiObject> &object);
    // Empties every slot, for the context's end.
    std::vector<std::shared_ptr<GdiObject>> release_all();

    // Copies between two contexts, holding both and their surfaces.
    // A source is needed only by operations that read one.
    friend void blit_between(DeviceContext &dest, int x, int y, int width, int height, DeviceContext *source, int sx,
                             int sy, BlitOp op);

private:
    // Under the lock.
    void update_clip_rects();
    // Under the lock and the surface's.
    const std::vector<Rect> &live_clip_rects();

    mutable std::mutex mutex_;
    Target target_;
    std::shared_ptr<Surface> surface_;
    Point origin_;
    std::optional<Region> clip_;
    std::vector<Rect> clip_rects_;  // surface coordinates, inside the surface
    std::function<Region()> live_clip_;
    std::vector<Rect> live_rects_;
    DcState state_;
};

class ObjectTable {
public:
    // Hands out a handle never used before; a stock object can never be deleted.
    HGDIOBJ insert(std::shared_ptr<GdiObject> object, bool stock = false);
    std::shared_ptr<GdiObject> find(const void *handle) const;
    template <class T>
    std::shared_ptr<T> find_as(const void *handle) const {
        return std::dynamic_pointer_cast<T>(find(handle));
    }

    enum class Removal { removed, unknown, selected, stock };
    // Refuses an object selected into a device context.
    Removal remove(const void *handle);

    // Finds an object and counts one more selection of it; null when the handle is unknown or
    // names a bitmap already selected somewhere.
    std::shared_ptr<GdiObject> acquire(const void *handle);
    // Counts a selection of an object already held.
    void acquire(GdiObject &object);
    void release(GdiObject &object);

private:
    mutable std::mutex mutex_;
    std::uintptr_t next_ = 0x10000;
    std::unordered_map<std::uintptr_t, std::shared_ptr<GdiObject>> objects_;
};

ObjectTable &object_table();

// Stock objects by GetStockObject index; null for an index with none.
std::shared_ptr<GdiObject> stock_object(int index);
// The 1 x 1 bitmap of a new memory device context.
std::shared_ptr<Bitmap> stock_bitmap();
// What a new device context starts with; its objects are counted as selected.
DcState default_dc_state();

}  // namespace ce::gdi
