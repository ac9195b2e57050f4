/*
 * Renders glyphs with FreeType from one font file and caches them. open checks the file, starts a
 * library and a face, and reads the face's sizes into FaceUnits. glyphs looks each code point up
 * in a cache keyed by size, weight, slant and code point, rendering misses through Impl::render,
 * all under one mutex. host_font_engine opens the system font once per process and shares that
 * engine.
 */
#include "gwes/gdi/freetype_engine.h"

#include <algorithm>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace ce::gdi {

namespace {

struct LibraryDeleter {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceDeleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using LibraryPtr = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryDeleter>;
using FacePtr = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceDeleter>;

// Rasterised glyphs stay until this many are held, or their images take this many bytes, then the
// cache starts again: the device server holds it for every program, at any size they ask for.
constexpr std::size_t kCacheLimit = 8192;
// 32u << 20 is 32 MiB, counted over coverage bytes only.
constexpr std::size_t kCacheByteLimit = 32u << 20;

// Packs style and code point into one key: ppem's low 16 bits from bit 40, bold at bit 33, italic
// at bit 32 and the code point in the low 32 bits. For ppem 16, bold, U+0041 the key is (16 << 40)
// | (1 << 33) | 0x41.
std::uint64_t cache_key(const GlyphStyle &style, char32_t c) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(style.ppem) & 0xffffu) << 40) |
           (static_cast<std::uint64_t>(style.bold) << 33) | (static_cast<std::uint64_t>(style.italic) << 32) |
           static_cast<std::uint64_t>(c);
}

}  // namespace

struct FreeTypeEngine::Impl {
    // Declared first so it is released last: the face belongs to the library.
    LibraryPtr library;
    FacePtr face;
    FaceUnits units;
    std::mutex mutex;  // FreeType objects are not thread-safe; it also guards the cache
    // The pixel size last set on the face, so render calls FT_Set_Pixel_Sizes only when the size
    // changes; 0 before the first glyph.
    int current_ppem = 0;
    std::unordered_map<std::uint64_t, std::shared_ptr<const Glyph>> cache;
    std::size_t cache_bytes = 0;  // of the cached glyphs' images

    std::shared_ptr<const Glyph> render(const GlyphStyle &style, char32_t c);
};

std::shared_ptr<FreeTypeEngine> FreeTypeEngine::open(const std::filesystem::path &file, std::string *error) {
    // Stores the reason and gives null; impl then frees whatever was already opened.
    const auto fail = [&](const std::string &why) {
        if (error) *error = why;
        return std::shared_ptr<FreeTypeEngine>();
    };
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        return fail("font file " + file.string() + " is missing; install the Debian package " + kSystemFontPackage);
    }
    auto impl = std::make_unique<Impl>();
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return fail("FreeType could not start");
    // The library goes into impl before the face is opened, so it is freed if FT_New_Face fails.
    impl->library.reset(library);
    FT_Face face = nullptr;
    if (FT_New_Face(impl->library.get(), file.c_str(), 0, &face) != 0) {
        return fail("font file " + file.string() + " cannot be read; reinstall the Debian package " + kSystemFontPackage);
    }
    impl->face.reset(face);
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) return fail("font file " + file.string() + " has no outlines");
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    // FreeType gives the descender and underline position as negative numbers below the baseline,
    // so they are negated for FaceUnits' positive fields, and a thickness of 0 becomes 1.
    impl->units = FaceUnits{face->units_per_EM,         face->ascender,
                            -face->descender,           face->max_advance_width,
                            -face->underline_position,  std::max<int>(face->underline_thickness, 1)};
    return std::make_shared<FreeTypeEngine>(Key{}, std::move(impl));
}

FreeTypeEngine::FreeTypeEngine(Key, std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FreeTypeEngine::~FreeTypeEngine() = default;

const FaceUnits &FreeTypeEngine::units() const { return impl_->units; }

std::vector<std::shared_ptr<const Glyph>> FreeTypeEngine::glyphs(const GlyphStyle &style, std::span<const char32_t> text) {
    std::vector<std::shared_ptr<const Glyph>> out;
    out.reserve(text.size());
    std::lock_guard lock(impl_->mutex);
    for (char32_t c : text) {
        const std::uint64_t key = cache_key(style, c);
        auto found = impl_->cache.find(key);
        if (found == impl_->cache.end()) {
            // When either limit is reached the whole cache is dropped before the new glyph goes
            // in; glyphs already handed out stay alive through their shared pointers.
            if (impl_->cache.size() >= kCacheLimit || impl_->cache_bytes >= kCacheByteLimit) {
                impl_->cache.clear();
                impl_->cache_bytes = 0;
            }
            found = impl_->cache.emplace(key, impl_->render(style, c)).first;
            impl_->cache_bytes += found->second->coverage.size();
        }
        out.push_back(found->second);
    }
    return out;
}

// Under the mutex. A glyph that fails to load or render comes back empty, with its advance if known.
std::shared_ptr<const Glyph> FreeTypeEngine::Impl::render(const GlyphStyle &style, char32_t c) {
    auto glyph = std::make_shared<Glyph>();
    FT_Face f = face.get();
    const int ppem = std::clamp(style.ppem, 1, 2048);
    if (current_ppem != ppem) {
        if (FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(ppem)) != 0) return glyph;
        current_ppem = ppem;
    }
    const FT_UInt index = FT_Get_Char_Index(f, c);
    // Index 0 is the font's .notdef; it is still loaded and drawn, with missing set.
    glyph->missing = index == 0;
    if (FT_Load_Glyph(f, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT) != 0) return glyph;
    FT_GlyphSlot slot = f->glyph;
    FT_Pos advance = slot->advance.x;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        if (style.bold) {
            // Thickens strokes by about a 24th of the em, as a bold face would.
            const FT_Pos strength = FT_MulFix(f->units_per_EM, f->size->metrics.y_scale) / 24;
            FT_Outline_EmboldenXY(&slot->outline, strength, strength / 2);
            advance += strength;
        }
        if (style.italic) {
            // Shears the outline along x in proportion to y, leaning it right; the advance stays
            // as it was.
            FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};
            FT_Outline_Transform(&slot->outline, &shear);
        }
    }
    // The advance is 26.6 fixed point; adding 32 before the shift rounds to the nearest pixel, so
    // 1000 becomes 16.
    glyph->advance = static_cast<int>((advance + 32) >> 6);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return glyph;
    const FT_Bitmap &bitmap = slot->bitmap;
    // Only 8-bit gray bitmaps with top-down rows are copied; anything else keeps its advance and
    // has no image.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.pitch < 0) return glyph;
    glyph->left = slot->bitmap_left;
    glyph->top = slot->bitmap_top;
    glyph->width = static_cast<int>(bitmap.width);
    glyph->rows = static_cast<int>(bitmap.rows);
    glyph->coverage.resize(static_cast<std::size_t>(glyph->width) * static_cast<std::size_t>(glyph->rows));
    // Copies row by row because pitch can be wider than width, while coverage is packed at width
    // bytes per row.
    for (int row = 0; row < glyph->rows; ++row) {
        const unsigned char *src = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
        std::memcpy(glyph->coverage.data() + static_cast<std::ptrdiff_t>(row) * glyph->width, src,
                    static_cast<std::size_t>(glyph->width));
    }
    return glyph;
}

std::shared_ptr<FreeTypeEngine> host_font_engine() {
    // A function-local static is initialised once even with several threads; a failed open stores
    // null and is not tried again.
    static const std::shared_ptr<FreeTypeEngine> engine = [] {
        std::string error;
        auto opened = FreeTypeEngine::open(kSystemFontFile, &error);
        if (!opened) std::fprintf(stderr, "ce: %s\n", error.c_str());
        return opened;
    }();
    return engine;
}

}  // namespace ce::gdi
