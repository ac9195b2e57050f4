/*
 * Serves glyph requests from one shared FreeType engine. serve checks the request's bounds first,
 * then opens the font through engine() and sends the face metrics. It then renders the code points
 * one at a time until the coverage budget is spent. When open returns null the once flag is still
 * spent, so every later request fails with the same stored reason.
 */
#include "glyph_service.h"

#include "winerror.h"

namespace ce::server {

namespace {

// Each metric is cast to uint32_t, so a negative one keeps its two's-complement bits, e.g. -1
// becomes 0xFFFFFFFF.
protocol::FaceUnitsRecord units_record(const gdi::FaceUnits &u) {
    return {static_cast<uint32_t>(u.units_per_em),       static_cast<uint32_t>(u.ascender),
            static_cast<uint32_t>(u.descender),          static_cast<uint32_t>(u.max_advance),
            static_cast<uint32_t>(u.underline_position), static_cast<uint32_t>(u.underline_thickness)};
}

protocol::GlyphRecord glyph_record(const gdi::Glyph &g) {
    return {g.left, g.top, static_cast<uint32_t>(g.width), static_cast<uint32_t>(g.rows), g.advance,
            g.missing ? 1u : 0u, g.coverage};
}

}  // namespace

gdi::FreeTypeEngine *GlyphService::engine() {
    // call_once also orders this write of engine_ before every caller's read, so the pointer is
    // read without the mutex afterwards.
    std::call_once(opened_, [this] { engine_ = gdi::FreeTypeEngine::open(font_file_, &open_error_); });
    return engine_.get();
}

protocol::GlyphsReply GlyphService::serve(const protocol::GlyphsRequest &request) {
    protocol::GlyphsReply reply;
    // Checked before the font is touched, so a bad request (ppem 0, ppem above the maximum, or too
    // many code points) never opens it.
    if (request.ppem < 1 || request.ppem > protocol::kMaxGlyphPpem ||
        request.code_points.size() > protocol::kMaxGlyphsPerRequest) {
        reply.error = ERROR_INVALID_PARAMETER;
        reply.reason = "a glyph request takes at most " + std::to_string(protocol::kMaxGlyphsPerRequest) +
                       " code points at an em of 1 to " + std::to_string(protocol::kMaxGlyphPpem) + " pixels";
        return reply;
    }
    gdi::FreeTypeEngine *font = engine();
    if (!font) {
        // Any failure to open reports ERROR_FILE_NOT_FOUND, with the engine's own reason.
        reply.error = ERROR_FILE_NOT_FOUND;
        reply.reason = open_error_;
        return reply;
    }
    reply.units = units_record(font->units());
    const gdi::GlyphStyle style{static_cast<int>(request.ppem), request.bold != 0, request.italic != 0};
    std::size_t coverage_bytes = 0;
    // one at a time, so that a long request of large glyphs stops rendering once the reply is full
    for (uint32_t code_point : request.code_points) {
        // The budget is checked before each glyph, so the last glyph may take the total past it.
        // The reply then holds glyphs for only the leading code points, and the caller tells how
        // far it got by their count.
        if (coverage_bytes >= protocol::kGlyphReplyBudget) break;
        const char32_t c = code_point;
        // A one-element span renders just this code point, so the budget check runs between
        // glyphs.
        auto glyph = font->glyphs(style, std::span(&c, 1)).front();
        coverage_bytes += glyph->coverage.size();
        reply.glyphs.push_back(glyph_record(*glyph));
    }
    return reply;
}

}  // namespace ce::server
