// Glyphs of the one CJK outline font of the device, as text layout and drawing use them. Where they
// come from is the engine's business: the device server renders them for the programs, a host tool
// renders them itself.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace ce::gdi {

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

    bool operator==(const Glyph &) const = default;
};

// Sizes in font units, read once.
struct FaceUnits {
    int units_per_em = 0;
    int ascender = 0;   // above the baseline, positive
    int descender = 0;  // below the baseline, positive
    int max_advance = 0;
    int underline_position = 0;  // below the baseline, positive
    int underline_thickness = 0;

    bool operator==(const FaceUnits &) const = default;
};

class FontEngine {
public:
    FontEngine() = default;
    virtual ~FontEngine() = default;
    FontEngine(const FontEngine &) = delete;
    FontEngine &operator=(const FontEngine &) = delete;

    virtual const FaceUnits &units() const = 0;
    // One glyph for each code point, in order. Threads may ask at once.
    virtual std::vector<std::shared_ptr<const Glyph>> glyphs(const GlyphStyle &style, std::span<const char32_t> text) = 0;
};

// The engine text is drawn with in this process: the device server's glyphs, asked for on first
// use. When the server has no font it says so once on stderr and gives null from then on.
std::shared_ptr<FontEngine> system_font_engine();

// Makes system_font_engine() give `engine` instead, for a process that draws without a device
// (the GDI tests, benchmarks). Call it before any text is drawn.
void use_font_engine(std::shared_ptr<FontEngine> engine);

}  // namespace ce::gdi
