/*
 * Fetches rendered glyphs from the device server through a transport the caller supplies, and
 * keeps them in a per-engine map keyed by size, weight, slant and code point. open asks once with
 * no code points to learn the face's units. glyphs looks each character up in the cache under the
 * mutex, sends the missing ones to fetch with the mutex released, stores what came back, and
 * builds one glyph per input character. fetch splits the wanted code points into as many requests
 * as the server's limits need.
 */
#include "gwes/gdi/server_font_engine.h"

#include <algorithm>

namespace ce::gdi {

namespace {

// Glyphs stay until this many are held, then the cache starts again.
constexpr std::size_t kCacheLimit = 8192;

FaceUnits face_units(const protocol::FaceUnitsRecord &r) {
    return {static_cast<int>(r.units_per_em),       static_cast<int>(r.ascender),
            static_cast<int>(r.descender),          static_cast<int>(r.max_advance),
            static_cast<int>(r.underline_position), static_cast<int>(r.underline_thickness)};
}

// A record whose image does not hold width * rows bytes keeps its advance and draws nothing.
std::shared_ptr<const Glyph> glyph_from(protocol::GlyphRecord &r) {
    auto glyph = std::make_shared<Glyph>();
    glyph->advance = r.advance;
    glyph->missing = r.missing != 0;
    // The product is taken in 64 bits so a large width times rows cannot wrap around and match by
    // chance; on a mismatch the glyph keeps only its advance and missing flag.
    if (static_cast<std::uint64_t>(r.width) * r.rows != r.coverage.size()) return glyph;
    glyph->left = r.left;
    glyph->top = r.top;
    glyph->width = static_cast<int>(r.width);
    glyph->rows = static_cast<int>(r.rows);
    // The record is passed by non-const reference so its coverage bytes move out instead of being
    // copied.
    glyph->coverage = std::move(r.coverage);
    return glyph;
}

const std::shared_ptr<const Glyph> &empty_glyph() {
    // One shared default glyph stands in for every character the server gave nothing for, so those
    // cost no allocation.
    static const std::shared_ptr<const Glyph> empty = std::make_shared<const Glyph>();
    return empty;
}

}  // namespace

std::shared_ptr<ServerFontEngine> ServerFontEngine::open(Transport transport, std::string *error) {
    // no code points: the face's units, or why there is no face
    const auto reply = transport(protocol::GlyphsRequest{1, 0, 0, {}});
    if (!reply || reply->error != 0) {
        if (error) *error = reply ? reply->reason : "the device server cannot be reached for the font's glyphs";
        return nullptr;
    }
    // The face's units come from this first reply; later glyph requests reuse the transport, which
    // is moved into the engine.
    return std::make_shared<ServerFontEngine>(Key{}, std::move(transport), face_units(reply->units));
}

ServerFontEngine::CacheKey ServerFontEngine::cache_key(const GlyphStyle &style, char32_t c) {
    // Packs the low 16 bits of ppem at bit 40, bold at bit 33, italic at bit 32 and the code point
    // in the low 32 bits. Example: ppem 12, bold, U+0041 gives (12 << 40) | (1 << 33) | 0x41.
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(style.ppem) & 0xffffu) << 40) |
           (static_cast<std::uint64_t>(style.bold) << 33) | (static_cast<std::uint64_t>(style.italic) << 32) |
           static_cast<std::uint64_t>(c);
}

std::vector<std::shared_ptr<const Glyph>> ServerFontEngine::glyphs(const GlyphStyle &asked,
                                                                   std::span<const char32_t> text) {
    // the server renders ems within its bounds, as a font engine of its own would clamp them
    const GlyphStyle style{std::clamp(asked.ppem, 1, static_cast<int>(protocol::kMaxGlyphPpem)), asked.bold,
                           asked.italic};
    std::unordered_map<char32_t, std::shared_ptr<const Glyph>> known;
    std::vector<char32_t> wanted;
    {
        std::lock_guard lock(mutex_);
        for (char32_t c : text) {
            // A cached character repeated in text is looked up once, but uncached repeats are
            // pushed to wanted again and removed below.
            if (known.contains(c)) continue;
            const auto cached = cache_.find(cache_key(style, c));
            if (cached != cache_.end())
                known.emplace(c, cached->second);
            else
                wanted.push_back(c);
        }
    }
    // Sorting and removing repeats sends each missing code point once, and fetch returns its
    // results in this same order.
    std::ranges::sort(wanted);
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    if (!wanted.empty()) {
        // The mutex is released across the round trip, so another thread may fetch the same glyphs
        // meanwhile; emplace below then keeps whichever copy was stored first.
        std::vector<std::shared_ptr<const Glyph>> fetched = fetch(style, wanted);
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            // Null entries are not cached, so the character is asked for again on a later call.
            if (!fetched[i]) continue;
            // Reaching the limit drops the whole cache rather than single entries; glyphs already
            // handed out stay alive through their shared pointers.
            if (cache_.size() >= kCacheLimit) cache_.clear();
            cache_.emplace(cache_key(style, wanted[i]), fetched[i]);
            known.emplace(wanted[i], std::move(fetched[i]));
        }
    }
    std::vector<std::shared_ptr<const Glyph>> out;
    out.reserve(text.size());
    for (char32_t c : text) {
        const auto found = known.find(c);
        // The output has one entry per input character, repeats included, in text order.
        out.push_back(found != known.end() ? found->second : empty_glyph());
    }
    return out;
}

std::vector<std::shared_ptr<const Glyph>> ServerFontEngine::fetch(const GlyphStyle &style,
                                                                  const std::vector<char32_t> &wanted) {
    std::vector<std::shared_ptr<const Glyph>> fetched(wanted.size());
    std::size_t next = 0;
    while (next < wanted.size()) {
        protocol::GlyphsRequest request{static_cast<uint32_t>(style.ppem), style.bold ? 1u : 0u,
                                        style.italic ? 1u : 0u, {}};
        // A request holds at most kMaxGlyphsPerRequest code points, and a reply may cover fewer.
        // next advances only by the glyphs returned, so the rest go in the next request. Example:
        // 300 wanted, a cap of 256 and a reply of 200 give a request for 0–255, then one for
        // 200–299.
        const std::size_t end = std::min<std::size_t>(wanted.size(), next + protocol::kMaxGlyphsPerRequest);
        request.code_points.assign(wanted.begin() + static_cast<std::ptrdiff_t>(next),
                                   wanted.begin() + static_cast<std::ptrdiff_t>(end));
        auto reply = transport_(request);
        // a reply that moves nothing forward would ask the same again for ever
        if (!reply || reply->error != 0 || reply->glyphs.empty() || reply->glyphs.size() > end - next) break;
        // The reply's glyphs are taken to answer the first code points of the request, in order.
        for (protocol::GlyphRecord &record : reply->glyphs) fetched[next++] = glyph_from(record);
    }
    return fetched;
}

}  // namespace ce::gdi
