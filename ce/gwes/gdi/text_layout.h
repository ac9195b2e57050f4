// Text before it is drawn: UTF-16 to code points, '&' prefixes, and lines laid out as DrawTextW
// lays them out. Widths come from the caller, so this needs no font.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gwes/gdi/font_engine.h"

namespace ce::gdi {

// Lone surrogates become U+FFFD.
std::u32string decode_utf16(std::u16string_view text);

struct TextChar {
    char32_t c = 0;
    bool underline = false;  // marked by a '&' prefix
    int advance = 0;
    std::shared_ptr<const Glyph> glyph;
};

// "&x" gives x marked for underlining (unmarked when `show_marks` is false), "&&" gives '&', and a
// last lone '&' is dropped.
std::vector<TextChar> strip_prefixes(std::u32string_view text, bool show_marks);
std::vector<TextChar> plain_chars(std::u32string_view text);

struct LaidChar {
    std::size_t index = 0;  // into the TextChar list
    int x = 0;              // from the line's left edge
};

struct LaidLine {
    std::vector<LaidChar> chars;
    int width = 0;  // up to the end of the last character drawn, trailing spaces left out
};

struct LayoutRules {
    bool single_line = false;  // line breaks are ignored and dropped
    bool word_break = false;   // lines wider than max_width wrap
    bool expand_tabs = false;  // tabs move to the next multiple of tab_width
    int max_width = 0;
    int tab_width = 0;
};

// Lines end at "\r\n", "\n" or "\r". A wrapped line breaks after spaces, which it does not draw,
// and on either side of a CJK character, though never before closing punctuation. A word wider
// than a line stays whole on a line of its own.
std::vector<LaidLine> lay_out(const std::vector<TextChar> &chars, const LayoutRules &rules);

}  // namespace ce::gdi
