// What the window system and the tools need of GDI beyond the Win32 calls: device contexts on
// surfaces it owns (the screen) and bitmaps from pixels.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gwes/gdi/region.h"
#include "gwes/gdi/surface.h"
#include "windef.h"

namespace ce::gdi {

// A device context that draws into `surface`: logical (0, 0) lands on `origin` of the surface,
// and only pixels inside `clip` (surface coordinates; nullopt for the whole surface) change.
// Its pen, brush, font and colours start as a new memory device context's. No bitmap can be
// selected into it. Null only when `surface` is null. Contexts that share one Surface object
// take turns at its pixels, so all contexts on the screen should share the screen's Surface.
HDC create_surface_dc(std::shared_ptr<Surface> surface, POINT origin, std::optional<Region> clip);
// False for a handle that is not a surface device context.
bool set_dc_clip(HDC hdc, std::optional<Region> clip);
bool set_dc_origin(HDC hdc, POINT origin);
// A clip (surface coordinates) read again under the surface's lock before every drawing operation.
bool set_dc_live_clip(HDC hdc, std::function<Region()> live_clip);
// Frees any device context (as DeleteDC); false for an unknown handle.
bool destroy_dc(HDC hdc);

struct DcTarget {
    std::shared_ptr<Surface> surface;
    POINT origin;
    std::optional<Region> clip;
};
// Where a device context draws now; nullopt for an unknown handle.
std::optional<DcTarget> dc_target(HDC hdc);

// A bitmap over pixels made elsewhere (a bitmap resource); null for a null surface.
HBITMAP create_bitmap(std::shared_ptr<Surface> surface);
// The pixels of a bitmap; null for an unknown handle.
std::shared_ptr<Surface> bitmap_surface(HBITMAP bitmap);

// The screen's size, reported by GetDeviceCaps for memory device contexts as well.
void set_display_size(int width, int height);

}  // namespace ce::gdi
