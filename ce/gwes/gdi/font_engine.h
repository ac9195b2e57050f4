// Glyphs from the one CJK outline font of the device, through FreeType, cached once rasterised.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace ce::gdi {

inline constexpr const char *kSystemFontFile = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
inline constexpr const char *kSystemFontPackage = "fonts-wqy-microhei";

struct GlyphStyle {
    int ppem = 0;  // em size in pixels
    bool bold = false;
    bool italic = false;
};

// An 8-bit coverage image placed relative to the pen position on the baseline.
struct Glyph {
    int left = 0;   // from the pen position to the image's left column
    int top = 0;    // from the baseline up to the image's top row
    int width = 0;
    int rows = 0;
    int advance = 0;      // whole pixels
    bool missing = false; // the font has no glyph for the code point: this is its .notdef box
    std::vector<std::uint8_t> coverage;  // width * rows
};

// Sizes in font units, read once.
struct FaceUnits {
    int units_per_em = 0;
    int ascender = 0;   // above the baseline, positive
    int descender = 0;  // below the baseline, positive
    int max_advance = 0;
    int underline_position = 0;  // below the baseline, positive
    int underline_thickness = 0;
};

class FontEngine {
public:
    // Null, and a one-line reason in `error`, when the font cannot be opened.
    static std::shared_ptr<FontEngine> open(const std::filesystem::path &file, std::string *error);
    ~FontEngine();
    FontEngine(const FontEngine &) = delete;
    FontEngine &operator=(const FontEngine &) = delete;

    const FaceUnits &units() const;
    // One glyph for each code point, in order. Threads may ask at once.
    std::vector<std::shared_ptr<const Glyph>> glyphs(const GlyphStyle &style, std::span<const char32_t> text);

    struct Impl;
    struct Key {
        explicit Key() = default;
    };
    FontEngine(Key, std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

// The engine on the system font, opened on first use. When the font file is missing it says so
// once on stderr and gives null from then on.
std::shared_ptr<FontEngine> system_font_engine();

}  // namespace ce::gdi
