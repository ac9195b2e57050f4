// The font engine of a program: glyphs come from the device server, which renders them once for
// every program, and stay in this process once they came, so text drawn again costs no request.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "gwes/gdi/font_engine.h"
#include "protocol/protocol.h"

namespace ce::gdi {

class ServerFontEngine final : public FontEngine {
public:
    // How a request reaches the server; nullopt when it cannot.
    using Transport = std::function<std::optional<protocol::GlyphsReply>(const protocol::GlyphsRequest &)>;

    // Null, and a one-line reason in `error`, when the server has no font to give.
    static std::shared_ptr<ServerFontEngine> open(Transport transport, std::string *error);

    const FaceUnits &units() const override { return units_; }
    // Glyphs not seen before go to the server in one request, more only when they pass a request's
    // count of code points or a reply's budget of bytes.
    // A glyph the server could not give comes back empty, and is asked for again next time.
    std::vector<std::shared_ptr<const Glyph>> glyphs(const GlyphStyle &style, std::span<const char32_t> text) override;

    struct Key {
        explicit Key() = default;
    };
    ServerFontEngine(Key, Transport transport, const FaceUnits &units)
        : transport_(std::move(transport)), units_(units) {}

private:
    using CacheKey = std::uint64_t;
    static CacheKey cache_key(const GlyphStyle &style, char32_t c);

    // The server's glyphs for these code points, in order; null where it gave none.
    std::vector<std::shared_ptr<const Glyph>> fetch(const GlyphStyle &style, const std::vector<char32_t> &wanted);

    Transport transport_;
    FaceUnits units_;
    std::mutex mutex_;  // guards the cache; never held across a request, so one thread's round trip holds up no other
    std::unordered_map<CacheKey, std::shared_ptr<const Glyph>> cache_;
};

}  // namespace ce::gdi
