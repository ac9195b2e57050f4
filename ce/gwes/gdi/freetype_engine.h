// The font engine that renders glyphs itself through FreeType, for the device server and host tools;
// programs of the device get theirs from the server.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "gwes/gdi/font_engine.h"

namespace ce::gdi {

inline constexpr const char *kSystemFontFile = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
inline constexpr const char *kSystemFontPackage = "fonts-wqy-microhei";

class FreeTypeEngine final : public FontEngine {
public:
    // Null, and a one-line reason in `error`, when the font cannot be opened.
    static std::shared_ptr<FreeTypeEngine> open(const std::filesystem::path &file, std::string *error);
    ~FreeTypeEngine() override;

    const FaceUnits &units() const override;
    // Rasterised glyphs are cached.
    std::vector<std::shared_ptr<const Glyph>> glyphs(const GlyphStyle &style, std::span<const char32_t> text) override;

    struct Impl;
    struct Key {
        explicit Key() = default;
    };
    FreeTypeEngine(Key, std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

// The engine on the system font in this process, opened on first use. When the font file is
// missing it says so once on stderr and gives null from then on.
std::shared_ptr<FreeTypeEngine> host_font_engine();

}  // namespace ce::gdi
