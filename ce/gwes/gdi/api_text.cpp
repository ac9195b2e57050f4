// Fonts and text at the Win32 edge. A text cell's top is where the caller asks text to start: the
// baseline lies the font's ascent below it, so ink starts at most a few pixels lower.
#include <algorithm>
#include <numeric>

#include "gwes/gdi/api_support.h"
#include "gwes/gdi/text_layout.h"
#include "kernel/text.h"
#include "wingdi.h"

namespace ce::gdi {

namespace {

// A null pointer gives empty text, and a negative count takes the whole string through wide_view;
// otherwise exactly count UTF-16 units are viewed.
std::u16string_view text_of(LPCWSTR text, int count) {
    if (!text) return {};
    if (count < 0) return wide_view(text);
    return {reinterpret_cast<const char16_t *>(text), static_cast<std::size_t>(count)};
}

// Looks every character's glyph up in one go.
void shape(const Font &font, std::vector<TextChar> &chars) {
    // Codes go in character order so glyphs[i] answers chars[i]; the advance is read before the
    // pointer is moved out of glyphs[i].
    std::u32string codes;
    codes.reserve(chars.size());
    for (const TextChar &c : chars) codes.push_back(c.c);
    auto glyphs = font.engine().glyphs(font.style(), codes);
    for (std::size_t i = 0; i < chars.size(); ++i) {
        chars[i].advance = glyphs[i]->advance;
        chars[i].glyph = std::move(glyphs[i]);
    }
}

std::shared_ptr<Font> font_of(DeviceContext &dc) {
    // Reads the selected font from the context's state; no font sets ERROR_FILE_NOT_FOUND, the
    // same code CreateFontIndirectW sets when no font can be made.
    auto font = dc.with_state([](const DcState &state) { return state.font; });
    if (!font) SetLastError(ERROR_FILE_NOT_FOUND);
    return font;
}

// Draws one laid-out line whose cell has its top-left at (x, top).
void draw_text_line(const Canvas &canvas, const Font &font, int x, int top, const std::vector<TextChar> &chars,
                    const LaidLine &line, Pixel color) {
    const FontMetrics &m = font.metrics();
    // With top 10 and ascent 13 the baseline is row 23.
    const int baseline = top + m.ascent;
    for (const LaidChar &laid : line.chars) {
        const TextChar &c = chars[laid.index];
        const Glyph *g = c.glyph.get();
        if (g && g->width > 0 && g->rows > 0) {
            // A glyph's top counts up from the baseline, so its image starts at baseline - top:
            // top 9 on baseline 23 starts at row 14. Images of zero size, such as a space's, are
            // skipped.
            canvas.blend_mask(x + laid.x + g->left, baseline - g->top, g->coverage.data(), g->width, g->rows, g->width,
                              color);
        }
        // A single character's underline, as set on its TextChar, spans just that character's
        // advance at the font's underline offset.
        if (c.underline) {
            canvas.fill(Rect{x + laid.x, baseline + m.underline_offset, x + laid.x + c.advance,
                             baseline + m.underline_offset + m.line_thickness},
                        color);
        }
    }
    // Font-wide underline and strike-out run the whole line width; the underline sits below the
    // baseline and the strike-out above it.
    if (m.underline) {
        canvas.fill(Rect{x, baseline + m.underline_offset, x + line.width, baseline + m.underline_offset + m.line_thickness},
                    color);
    }
    if (m.strike_out) {
        canvas.fill(Rect{x, baseline - m.strike_out_offset, x + line.width,
                         baseline - m.strike_out_offset + m.line_thickness},
                    color);
    }
}

}  // namespace

}  // namespace ce::gdi

using namespace ce::gdi;

HFONT WINAPI CreateFontIndirectW(CONST LOGFONTW *lplf) {
    if (!lplf) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Font::create gives null when the engine is null, which is how a missing system font shows
    // here.
    auto font = Font::create(*lplf, system_font_engine());
    if (!font) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return static_cast<HFONT>(object_table().insert(std::move(font)));
}

BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm) {
    auto dc = find_dc(hdc);
    if (!dc) return FALSE;
    if (!lptm) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto font = font_of(*dc);
    if (!font) return FALSE;
    const FontMetrics &m = font->metrics();
    TEXTMETRICW tm{};
    tm.tmHeight = m.height;
    tm.tmAscent = m.ascent;
    tm.tmDescent = m.descent;
    // Leading above the em: a 24-pixel cell at 20 ppem gives 4, and a negative difference becomes
    // 0.
    tm.tmInternalLeading = std::max(m.height - m.ppem, 0);
    tm.tmExternalLeading = 0;
    tm.tmAveCharWidth = m.average_width;
    tm.tmMaxCharWidth = m.max_width;
    tm.tmWeight = m.weight;
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFFFC;
    tm.tmDefaultChar = 0x3F;
    tm.tmBreakChar = 0x20;
    tm.tmItalic = m.italic;
    tm.tmUnderlined = m.underline;
    tm.tmStruckOut = m.strike_out;
    // The low bit set means a variable pitch, by the call's old convention.
    tm.tmPitchAndFamily = static_cast<BYTE>(FF_SWISS | 0x06);
    // The character set is echoed from the LOGFONTW the font was made from.
    tm.tmCharSet = font->request().lfCharSet;
    *lptm = tm;
    return TRUE;
}

BOOL WINAPI GetTextExtentExPointW(HDC hdc, LPCWSTR lpszString, int cchString, int nMaxExtent, LPINT lpnFit,
                                  LPINT lpnDx, LPSIZE lpSize) {
    auto dc = find_dc(hdc);
    if (!dc) return FALSE;
    // The count must be non-negative here, and a null string is allowed only with a count of 0.
    if (cchString < 0 || (cchString > 0 && !lpszString) || !lpSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto font = font_of(*dc);
    if (!font) return FALSE;
    const std::u16string_view units = text_of(lpszString, cchString);
    std::vector<TextChar> chars = plain_chars(decode_utf16(units));
    shape(*font, chars);
    // Extents are per UTF-16 unit; the two halves of a surrogate pair share one.
    int extent = 0;
    int fit = 0;
    std::size_t unit = 0;
    for (const TextChar &c : chars) {
        extent += c.advance;
        const std::size_t width = c.c > 0xFFFF ? 2 : 1;
        // Both units of a surrogate pair get the same extent. Advances 7, 12 (a pair) and 7 give
        // lpnDx 7, 19, 19, 26; with nMaxExtent 20 fit counts units from the start while the extent
        // stays within it, giving 3, and after the first unit that fails fit no longer equals
        // unit, so it stops.
        for (std::size_t k = 0; k < width && unit < units.size(); ++k, ++unit) {
            if (lpnDx) lpnDx[unit] = extent;
            if (extent <= nMaxExtent && fit == static_cast<int>(unit)) ++fit;
        }
    }
    if (lpnFit) *lpnFit = fit;
    lpSize->cx = extent;
    // The height is the font's cell height, even for empty text.
    lpSize->cy = font->metrics().height;
    return TRUE;
}

BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl) {
    // nMaxExtent has no effect here since neither a fit count nor per-unit extents are asked for.
    return GetTextExtentExPointW(hdc, lpString, c, 0, nullptr, nullptr, psizl);
}

int WINAPI DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format) {
    auto dc = find_dc(hdc);
    if (!dc) return 0;
    if (!lprc || (cchText > 0 && !lpchText)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto font = font_of(*dc);
    if (!font) return 0;
    // Any negative count becomes -1, the whole string.
    const std::u16string_view units = text_of(lpchText, cchText < 0 ? -1 : cchText);
    const Rect box = Rect::from_win32(*lprc);
    const FontMetrics &m = font->metrics();
    // No text is still a line: its height comes back. A count of 0 leaves the rectangle as it was;
    // an empty string measures as no width, and as a line's height when it is a single line.
    if (units.empty()) {
        if ((format & DT_CALCRECT) && cchText != 0) {
            lprc->right = lprc->left;
            lprc->bottom = lprc->top + ((format & DT_SINGLELINE) ? m.height : 0);
        }
        return m.height;
    }
    const std::u32string codes = decode_utf16(units);
    std::vector<TextChar> chars =
        (format & DT_NOPREFIX) ? plain_chars(codes) : strip_prefixes(codes, (format & DT_HIDEPREFIX) == 0);
    shape(*font, chars);
    LayoutRules rules;
    rules.single_line = (format & DT_SINGLELINE) != 0;
    rules.word_break = (format & DT_WORDBREAK) != 0;
    rules.expand_tabs = (format & DT_EXPANDTABS) != 0;
    rules.max_width = box.width();
    // Tab stops fall every 8 average widths, and at least every 8 pixels if the average width is
    // 0.
    rules.tab_width = 8 * std::max(m.average_width, 1);
    const std::vector<LaidLine> lines = lay_out(chars, rules);
    const int line_height = m.height;
    // Each line is one cell high: 3 lines at 16 give 48.
    const int total = line_height * static_cast<int>(lines.size());

    // DT_CALCRECT only resizes lprc to the widest line and the total height, and draws nothing.
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const LaidLine &line : lines) widest = std::max(widest, line.width);
        lprc->right = lprc->left + widest;
        lprc->bottom = lprc->top + total;
        return total;
    }

    int offset = 0;
    // Vertical placement applies only to a single line: a 30-pixel box with 16 of text gives an
    // offset of 7 when centred or 14 at the bottom, and text taller than the box gives a negative
    // offset.
    if (rules.single_line && (format & DT_VCENTER)) {
        offset = (box.height() - total) / 2;
    } else if (rules.single_line && (format & DT_BOTTOM)) {
        offset = box.height() - total;
    }
    dc->draw([&](const Canvas &whole, const DcState &state) {
        const Canvas canvas = (format & DT_NOCLIP) ? whole : whole.limited_to(box);
        const Pixel ink = pixel_from_colorref(state.text_color);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const LaidLine &line = lines[i];
            int x = box.left;
            if (format & DT_CENTER) {
                // A 100-pixel box and a 40-pixel line start 30 in from the left when centred.
                x = box.left + (box.width() - line.width) / 2;
            } else if (format & DT_RIGHT) {
                x = box.right - line.width;
            }
            const int top = box.top + offset + static_cast<int>(i) * line_height;
            // An opaque background covers only the line's own extent, not the whole rectangle.
            if (state.background_mode == OPAQUE) {
                canvas.fill(Rect{x, top, x + line.width, top + line_height}, pixel_from_colorref(state.background_color));
            }
            draw_text_line(canvas, *font, x, top, chars, line, ink);
        }
    });
    // The height returned includes the vertical offset: 7 + 16 gives 23.
    return offset + total;
}

BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, CONST RECT *lprect, LPCWSTR lpString, UINT c,
                        CONST INT *lpDx) {
    auto dc = find_dc(hdc);
    if (!dc) return FALSE;
    // lprect is needed only when ETO_OPAQUE or ETO_CLIPPED uses it.
    if ((c > 0 && !lpString) || ((options & (ETO_OPAQUE | ETO_CLIPPED)) && !lprect)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto font = font_of(*dc);
    if (!font) return FALSE;
    // Counts above INT_MAX are cut so the cast to int stays non-negative.
    const std::u16string_view units = text_of(lpString, static_cast<int>(std::min<UINT>(c, 0x7fffffff)));
    std::vector<TextChar> chars = plain_chars(decode_utf16(units));
    shape(*font, chars);

    // Places each character by its advance, or by the caller's spacing per UTF-16 unit.
    LaidLine line;
    int pen = 0;
    std::size_t unit = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        line.chars.push_back({i, pen});
        const std::size_t width = chars[i].c > 0xFFFF ? 2 : 1;
        // With lpDx the pen moves by the caller's spacing for each UTF-16 unit, so a surrogate
        // pair moves by its two entries together; otherwise it moves by the glyph's advance.
        if (lpDx) {
            for (std::size_t k = 0; k < width && unit < units.size(); ++k, ++unit) pen += lpDx[unit];
        } else {
            pen += chars[i].advance;
        }
    }
    line.width = pen;

    const FontMetrics &m = font->metrics();
    dc->draw([&](const Canvas &whole, DcState &state) {
        // With TA_UPDATECP the context's current position replaces (x, y) and is moved on
        // afterwards.
        const bool update_position = (state.text_align & TA_UPDATECP) != 0;
        const Point at = update_position ? state.position : Point{x, y};
        int left = at.x;
        // The reference point is the right end under TA_RIGHT and the middle under TA_CENTER: a
        // 40-pixel line at x 100 starts at 60 or 80.
        switch (state.text_align & (TA_LEFT | TA_RIGHT | TA_CENTER)) {
        case TA_RIGHT:
            left = at.x - line.width;
            break;
        case TA_CENTER:
            left = at.x - line.width / 2;
            break;
        default:
            break;
        }
        int top = at.y;
        // TA_BASELINE puts y on the baseline by moving the cell up by the ascent; TA_BOTTOM puts y
        // on the cell's bottom edge.
        switch (state.text_align & (TA_TOP | TA_BOTTOM | TA_BASELINE)) {
        case TA_BASELINE:
            top = at.y - m.ascent;
            break;
        case TA_BOTTOM:
            top = at.y - m.height;
            break;
        default:
            break;
        }
        const Pixel background = pixel_from_colorref(state.background_color);
        // ETO_OPAQUE fills the whole rectangle on the unclipped canvas; ETO_CLIPPED then limits
        // the text to that rectangle.
        if (options & ETO_OPAQUE) whole.fill(Rect::from_win32(*lprect), background);
        const Canvas canvas = (options & ETO_CLIPPED) ? whole.limited_to(Rect::from_win32(*lprect)) : whole;
        if (state.background_mode == OPAQUE) canvas.fill(Rect{left, top, left + line.width, top + m.height}, background);
        draw_text_line(canvas, *font, left, top, chars, line, pixel_from_colorref(state.text_color));
        // Only left and right alignment move the current position: to the far end of the text for
        // TA_LEFT, and to its start for TA_RIGHT.
        if (update_position) {
            const UINT horizontal = state.text_align & (TA_LEFT | TA_RIGHT | TA_CENTER);
            if (horizontal == TA_LEFT) state.position.x = left + line.width;
            if (horizontal == TA_RIGHT) state.position.x = left;
        }
    });
    return TRUE;
}

BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c) {
    // A negative count is refused here, since the cast to UINT would turn it into a huge count.
    if (c < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return ExtTextOutW(hdc, x, y, 0, nullptr, lpString, static_cast<UINT>(c), nullptr);
}
