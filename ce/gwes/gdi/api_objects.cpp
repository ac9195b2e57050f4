// Device contexts and drawing objects at the Win32 edge, and the window system's seam.
#include <atomic>
#include <cstring>

#include "kernel/connection.h"
#include "gwes/gdi/api_support.h"
#include "gwes/gdi/gdi.h"
#include "wingdi.h"

namespace ce::gdi {

namespace {

// Zero until set_display_size runs. Atomic, so it can be written and read from different threads
// without a data race.
std::atomic<int> display_width{0};
std::atomic<int> display_height{0};

// Gives back every object the context held, then forgets its handle.
bool delete_dc(HDC hdc) {
    // The handle must be removed before anything is released. If removal reports anything but
    // removed, false is returned and the context keeps its objects. Otherwise each object it held
    // gives back the reference taken when it was selected.
    auto dc = object_table().find_as<DeviceContext>(hdc);
    if (!dc || object_table().remove(hdc) != ObjectTable::Removal::removed) return false;
    for (const auto &object : dc->release_all()) object_table().release(*object);
    return true;
}

// Inserted without the lasting flag that GetSysColorBrush passes, so DeleteDC can remove it.
HDC insert_dc(std::shared_ptr<DeviceContext> dc) { return static_cast<HDC>(object_table().insert(std::move(dc))); }

}  // namespace

// A null surface gives a null handle. The context draws onto the given surface at the given
// origin, clipped by clip when present.
HDC create_surface_dc(std::shared_ptr<Surface> surface, POINT origin, std::optional<Region> clip) {
    if (!surface) return nullptr;
    return insert_dc(std::make_shared<DeviceContext>(DeviceContext::Target::surface, std::move(surface),
                                                     Point{origin.x, origin.y}, std::move(clip), default_dc_state()));
}

bool set_dc_clip(HDC hdc, std::optional<Region> clip) {
    auto dc = object_table().find_as<DeviceContext>(hdc);
    // Only surface-target contexts accept a new clip; memory contexts and unknown handles return
    // false.
    if (!dc || dc->target() != DeviceContext::Target::surface) return false;
    dc->set_clip(std::move(clip));
    return true;
}

bool set_dc_origin(HDC hdc, POINT origin) {
    auto dc = object_table().find_as<DeviceContext>(hdc);
    if (!dc || dc->target() != DeviceContext::Target::surface) return false;
    // Same restriction as set_dc_clip: memory contexts keep their origin.
    dc->set_origin({origin.x, origin.y});
    return true;
}

bool set_dc_live_clip(HDC hdc, std::function<Region()> live_clip) {
    auto dc = object_table().find_as<DeviceContext>(hdc);
    if (!dc || dc->target() != DeviceContext::Target::surface) return false;
    // Stores the callback on the context; memory contexts refuse it.
    dc->set_live_clip(std::move(live_clip));
    return true;
}

// Same as DeleteDC, except that it does not set the last error on failure.
bool destroy_dc(HDC hdc) { return delete_dc(hdc); }

std::optional<DcTarget> dc_target(HDC hdc) {
    // Works for both targets, and returns nullopt without setting the last error for non-context
    // handles.
    auto dc = object_table().find_as<DeviceContext>(hdc);
    if (!dc) return std::nullopt;
    const Point origin = dc->origin();
    return DcTarget{dc->surface(), POINT{origin.x, origin.y}, dc->clip()};
}

// A null surface gives a null handle rather than an empty bitmap.
HBITMAP create_bitmap(std::shared_ptr<Surface> surface) {
    if (!surface) return nullptr;
    return static_cast<HBITMAP>(object_table().insert(std::make_shared<Bitmap>(std::move(surface))));
}

// Non-bitmap and unknown handles give null without setting the last error.
std::shared_ptr<Surface> bitmap_surface(HBITMAP bitmap) {
    auto object = object_table().find_as<Bitmap>(bitmap);
    return object ? object->surface() : nullptr;
}

// GetDeviceCaps uses these values only once both are positive.
void set_display_size(int width, int height) {
    display_width = width;
    display_height = height;
}

}  // namespace ce::gdi

using namespace ce::gdi;

HDC WINAPI CreateCompatibleDC(HDC hdc) {
    // A null hdc is allowed. A non-null one must name a context, otherwise ERROR_INVALID_HANDLE is
    // set by find_dc.
    if (hdc && !find_dc(hdc)) return nullptr;
    // While the gdi.surface fault is active, creation fails with null.
    if (ce::fault_active(u"gdi.surface")) return nullptr;
    auto bitmap = stock_bitmap();
    DcState state = default_dc_state();
    state.bitmap = bitmap;
    // Every new memory context starts with the stock bitmap selected. Acquiring it here counts
    // that selection, and delete_dc's release_all gives it back.
    object_table().acquire(*bitmap);
    return insert_dc(std::make_shared<DeviceContext>(DeviceContext::Target::memory, bitmap->surface(), Point{},
                                                     std::nullopt, std::move(state)));
}

BOOL WINAPI DeleteDC(HDC hdc) {
    // Fails for unknown handles and for non-context objects alike.
    if (delete_dc(hdc)) return TRUE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
    if (!find_dc(hdc)) return nullptr;
    if (ce::fault_active(u"gdi.surface")) return nullptr;
    // Always a 32-bit bitmap, whatever the context holds; CreateBitmap validates cx and cy.
    return CreateBitmap(cx, cy, 1, 32, nullptr);
}

// 32 bits a pixel (B, G, R, X), or 1 bit a pixel (set bits white) with rows padded to 16 bits.
HBITMAP WINAPI CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, CONST VOID *lpBits) {
    // Each side must be 1 to 32768, with one plane at 1 or 32 bits per pixel.
    constexpr int kMaxSide = 1 << 15;
    if (nWidth <= 0 || nHeight <= 0 || nWidth > kMaxSide || nHeight > kMaxSide || nPlanes != 1 ||
        (nBitCount != 1 && nBitCount != 32)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Without lpBits, the surface is left as the Surface constructor makes it.
    auto surface = std::make_shared<Surface>(nWidth, nHeight);
    if (lpBits) {
        const auto *bytes = static_cast<const unsigned char *>(lpBits);
        for (int y = 0; y < nHeight; ++y) {
            Pixel *row = surface->row(y);
            if (nBitCount == 32) {
                // Rows are read tightly packed at nWidth * 4 bytes, and the top byte of each pixel
                // is cleared.
                std::memcpy(row, bytes + static_cast<std::size_t>(y) * nWidth * 4, static_cast<std::size_t>(nWidth) * 4);
                for (int x = 0; x < nWidth; ++x) row[x] &= 0x00ffffffu;
            } else {
                // Each row takes whole 16-bit words: a width of 20 gives (35 / 16) * 2 = 4 bytes.
                // The high bit of each byte is the leftmost pixel; set bits become white, clear
                // bits black.
                const unsigned char *bits = bytes + static_cast<std::size_t>(y) * (((nWidth + 15) / 16) * 2);
                for (int x = 0; x < nWidth; ++x) row[x] = (bits[x / 8] & (0x80 >> (x % 8))) ? 0x00ffffffu : 0;
            }
        }
    }
    return create_bitmap(std::move(surface));
}

HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h) {
    auto dc = find_dc(hdc);
    if (!dc) return nullptr;
    // Selecting a context's own bitmap again changes nothing.
    const bool reselect = dc->with_state([h](const DcState &state) { return state.bitmap && state.bitmap->handle() == h; });
    if (reselect) return h;
    // Acquiring adds a reference before the kind checks. A handle that exists but cannot be
    // acquired sets ERROR_INVALID_PARAMETER; an unknown handle sets ERROR_INVALID_HANDLE.
    auto object = object_table().acquire(h);
    if (!object) {
        SetLastError(object_table().find(h) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Contexts can never be selected, and bitmaps only into memory contexts. The reference just
    // taken is released on refusal.
    const bool refused = object->kind() == ObjectKind::dc ||
                         (object->kind() == ObjectKind::bitmap && dc->target() != DeviceContext::Target::memory);
    if (refused) {
        object_table().release(*object);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The previous object's reference is released and its handle returned, so the caller can
    // reselect it later.
    auto previous = dc->exchange(object);
    if (!previous) return nullptr;
    object_table().release(*previous);
    return previous->handle();
}

BOOL WINAPI DeleteObject(HGDIOBJ ho) {
    // Contexts must go through DeleteDC.
    if (object_table().find_as<DeviceContext>(ho)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Stock objects report success but stay in the table.
    switch (object_table().remove(ho)) {
    case ObjectTable::Removal::removed:
    case ObjectTable::Removal::stock:
        return TRUE;
    case ObjectTable::Removal::selected:
        // As on the device: an object selected into a device context stays until deselected.
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    case ObjectTable::Removal::unknown:
        break;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

HGDIOBJ WINAPI GetStockObject(int i) {
    auto object = stock_object(i);
    if (!object) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return object->handle();
}

// Unknown handles give 0 with ERROR_INVALID_HANDLE. A context is reported as memory or display
// according to its target.
DWORD WINAPI GetObjectType(HGDIOBJ h) {
    auto object = find_object<GdiObject>(h);
    if (!object) return 0;
    switch (object->kind()) {
    case ObjectKind::pen:
        return OBJ_PEN;
    case ObjectKind::brush:
        return OBJ_BRUSH;
    case ObjectKind::font:
        return OBJ_FONT;
    case ObjectKind::bitmap:
        return OBJ_BITMAP;
    case ObjectKind::dc:
        return static_cast<DeviceContext &>(*object).target() == DeviceContext::Target::memory ? OBJ_MEMDC : OBJ_DC;
    }
    return 0;
}

namespace {

// Copies a description of the object into `out` when it is big enough; returns the size.
template <class T>
int describe(const T &value, int size, LPVOID out) {
    // A null buffer asks only for the size. A short buffer gives 0 with ERROR_INSUFFICIENT_BUFFER
    // and writes nothing.
    if (!out) return static_cast<int>(sizeof(T));
    if (size < static_cast<int>(sizeof(T))) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(out, &value, sizeof(T));
    return static_cast<int>(sizeof(T));
}

}  // namespace

int WINAPI GetObjectW(HGDIOBJ h, int c, LPVOID pv) {
    auto object = find_object<GdiObject>(h);
    if (!object) return 0;
    switch (object->kind()) {
    case ObjectKind::pen: {
        const auto &pen = static_cast<const Pen &>(*object);
        // The width is carried in the x field, with y set to 0. The style is PS_SOLID or PS_NULL,
        // as CreatePen stores them.
        return describe(LOGPEN{static_cast<UINT>(pen.style()), POINT{pen.width(), 0}, pen.color()}, c, pv);
    }
    case ObjectKind::brush: {
        const auto &brush = static_cast<const Brush &>(*object);
        // Painting brushes report BS_SOLID and others BS_NULL, with a hatch of 0.
        return describe(LOGBRUSH{static_cast<UINT>(brush.paints() ? BS_SOLID : BS_NULL), brush.color(), 0}, c, pv);
    }
    case ObjectKind::font:
        return describe(static_cast<const Font &>(*object).request(), c, pv);
    case ObjectKind::bitmap: {
        const Surface &s = *static_cast<const Bitmap &>(*object).surface();
        // Every bitmap is reported as one 32-bit plane with a width * 4 row stride and no bits
        // pointer, even if it was built from 1-bit data.
        return describe(BITMAP{0, s.width(), s.height(), s.width() * 4, 1, 32, nullptr}, c, pv);
    }
    // Contexts have no description, so they get ERROR_INVALID_HANDLE.
    case ObjectKind::dc:
        break;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
}

HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type) {
    auto dc = find_dc(hdc);
    if (!dc) return nullptr;
    // An unlisted type, or an empty slot for a listed one, gives null with
    // ERROR_INVALID_PARAMETER.
    std::shared_ptr<GdiObject> current = dc->with_state([type](const DcState &state) -> std::shared_ptr<GdiObject> {
        switch (type) {
        case OBJ_PEN:
            return state.pen;
        case OBJ_BRUSH:
            return state.brush;
        case OBJ_FONT:
            return state.font;
        case OBJ_BITMAP:
            return state.bitmap;
        default:
            return nullptr;
        }
    });
    if (!current) SetLastError(ERROR_INVALID_PARAMETER);
    return current ? current->handle() : nullptr;
}

int WINAPI GetDeviceCaps(HDC hdc, int index) {
    auto dc = find_dc(hdc);
    if (!dc) return 0;
    const auto surface = dc->surface();
    const bool display_known = display_width > 0 && display_height > 0;
    // Memory contexts report the display size once it is known; surface contexts, and memory
    // contexts before then, report their own surface.
    const bool on_display = dc->target() == DeviceContext::Target::memory && display_known;
    constexpr int kDotsPerInch = 96;
    switch (index) {
    case TECHNOLOGY:
        return DT_RASDISPLAY;
    case HORZRES:
        return on_display ? display_width.load() : surface->width();
    case VERTRES:
        return on_display ? display_height.load() : surface->height();
    case HORZSIZE:
        // Converts pixels to millimetres at 96 dots per inch: 240 pixels gives 240 * 254 / 960 =
        // 63.
        return (on_display ? display_width.load() : surface->width()) * 254 / (kDotsPerInch * 10);
    case VERTSIZE:
        return (on_display ? display_height.load() : surface->height()) * 254 / (kDotsPerInch * 10);
    case BITSPIXEL:
        return 32;
    case PLANES:
        return 1;
    case NUMCOLORS:
        return -1;
    case RASTERCAPS:
        return RC_BITBLT;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return kDotsPerInch;
    default:
        // Unsupported indexes give 0.
        return 0;
    }
}

HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color) {
    // Only these three styles are accepted.
    if (iStyle != PS_SOLID && iStyle != PS_DASH && iStyle != PS_NULL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Dashes are drawn solid.
    const int style = iStyle == PS_NULL ? PS_NULL : PS_SOLID;
    // A negative width is stored as 0, which Rectangle draws one pixel wide. The colour's top byte
    // is cleared.
    return static_cast<HPEN>(object_table().insert(std::make_shared<Pen>(style, std::max(cWidth, 0), color & 0x00ffffffu)));
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
    // The colour's top byte is cleared before the brush is stored.
    return static_cast<HBRUSH>(object_table().insert(Brush::solid(color & 0x00ffffffu)));
}
