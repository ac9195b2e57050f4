/*
 * Converts between a Surface and a PNG file through libpng's simplified png_image interface.
 * write_png copies the pixels, under the surface's lock, into a packed RGB buffer, writes that to
 * a file beside the target and renames it over the target. read_png has libpng decode BGRA rows
 * straight into a new Surface, then clears each pixel's top byte. Both report a one-line reason
 * through the optional error string.
 */
#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "gwes/gdi/png.h"

namespace ce::gdi {

namespace {

// The simplified libpng interface keeps its state in a png_image; this frees it on every path.
struct ImageGuard {
    png_image image{};
    ImageGuard() { image.version = PNG_IMAGE_VERSION; }
    ~ImageGuard() { png_image_free(&image); }
    ImageGuard(const ImageGuard &) = delete;
    ImageGuard &operator=(const ImageGuard &) = delete;
};

}  // namespace

bool write_png(const Surface &surface, const std::filesystem::path &file, std::string *error) {
    const auto fail = [&](const std::string &why) {
        if (error) *error = why;
        return false;
    };
    if (surface.width() <= 0 || surface.height() <= 0) return fail("cannot write an empty image to " + file.string());
    // Three bytes per pixel, packed; the sizes multiply as size_t so a large surface cannot
    // overflow int.
    std::vector<png_byte> rgb(static_cast<std::size_t>(surface.width()) * 3 * static_cast<std::size_t>(surface.height()));
    {
        std::lock_guard pixels(surface.mutex());
        png_byte *out = rgb.data();
        for (int y = 0; y < surface.height(); ++y) {
            const Pixel *row = surface.row(y);
            // A pixel holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; each shift
            // and cast keeps one of those bytes.
            for (int x = 0; x < surface.width(); ++x) {
                *out++ = static_cast<png_byte>(row[x] >> 16);
                *out++ = static_cast<png_byte>(row[x] >> 8);
                *out++ = static_cast<png_byte>(row[x]);
            }
        }
    }
    // Written beside the target and renamed over it, so a reader never sees half a picture.
    std::filesystem::path partial = file;
    partial += ".partial";
    ImageGuard guard;
    guard.image.width = static_cast<png_uint_32>(surface.width());
    guard.image.height = static_cast<png_uint_32>(surface.height());
    guard.image.format = PNG_FORMAT_RGB;
    // A row stride of 0 lets libpng take the rows as packed; on failure the half-written file is
    // removed and libpng's own message is reported.
    if (!png_image_write_to_file(&guard.image, partial.c_str(), 0, rgb.data(), 0, nullptr)) {
        std::remove(partial.c_str());
        return fail("cannot write " + file.string() + ": " + guard.image.message);
    }
    std::error_code ec;
    std::filesystem::rename(partial, file, ec);
    if (ec) {
        std::remove(partial.c_str());
        return fail("cannot write " + file.string() + ": " + ec.message());
    }
    return true;
}

std::optional<Surface> read_png(const std::filesystem::path &file, std::string *error) {
    ImageGuard guard;
    const auto fail = [&]() -> std::optional<Surface> {
        if (error) *error = "cannot read " + file.string() + ": " + guard.image.message;
        return std::nullopt;
    };
    // Only the header is read here; the output format is set next, before png_image_finish_read
    // decodes.
    if (!png_image_begin_read_from_file(&guard.image, file.c_str())) return fail();
    // B, G, R, A in memory is our pixel layout once the alpha byte is cleared.
    guard.image.format = PNG_FORMAT_BGRA;
    // Sides above 32768 pixels are refused; the reason goes into libpng's message buffer so fail
    // reports it like a libpng error.
    constexpr png_uint_32 kMaxSide = 1u << 15;
    if (guard.image.width == 0 || guard.image.height == 0 || guard.image.width > kMaxSide || guard.image.height > kMaxSide) {
        std::snprintf(guard.image.message, sizeof guard.image.message, "image of %ux%u pixels", guard.image.width,
                      guard.image.height);
        return fail();
    }
    Surface surface(static_cast<int>(guard.image.width), static_cast<int>(guard.image.height));
    // libpng counts the row stride in components, four per BGRA pixel, so the surface's stride in
    // pixels is multiplied by 4.
    if (!png_image_finish_read(&guard.image, nullptr, surface.row(0), surface.stride() * 4, nullptr)) return fail();
    // Clearing the alpha byte leaves 0x00RRGGBB, the layout write_png and the raster code use.
    for (int y = 0; y < surface.height(); ++y) {
        Pixel *row = surface.row(y);
        for (int x = 0; x < surface.width(); ++x) row[x] &= 0x00ffffffu;
    }
    return surface;
}

}  // namespace ce::gdi
