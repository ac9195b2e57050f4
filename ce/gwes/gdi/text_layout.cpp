/*
 * Turns UTF-16 text into TextChar lists and lays them out as lines of positioned characters.
 * lay_out splits the text into paragraphs at line breaks and cuts each paragraph into segments
 * that wrap as a whole. It feeds these to a LineBuilder, which tracks the pen position, records
 * where each character goes, and ends a line when the next segment's visible part would pass
 * max_width. Advances are read from each TextChar, so the caller must fill them in before calling
 * lay_out.
 */
#include "gwes/gdi/text_layout.h"

#include <algorithm>

namespace ce::gdi {

namespace {

// Tabs count as spaces, so a tab ends a segment and never widens a line's measured width.
bool is_space(char32_t c) { return c == U' ' || c == U'\t' || c == 0x3000; }
bool is_line_break(char32_t c) { return c == U'\n' || c == U'\r'; }

bool is_cjk(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FFFF);
}

// Punctuation that may not begin a line.
bool closes(char32_t c) {
    static constexpr std::u32string_view kClosing = U"，。、；：？！）】」』》〉”’,.;:!?)]}%";
    return kClosing.find(c) != std::u32string_view::npos;
}

struct Segment {
    std::size_t begin;
    std::size_t end;  // trailing spaces included
};

// Units that wrap as a whole: a word with the spaces after it, or one CJK character with any
// closing punctuation after it.
std::vector<Segment> segments(const std::vector<TextChar> &chars, std::size_t begin, std::size_t end) {
    std::vector<Segment> out;
    for (std::size_t i = begin; i < end; ++i) {
        const char32_t c = chars[i].c;
        // A segment starts at the first character, and at any later non-space, non-closing
        // character that follows a space or a CJK character, or is CJK itself. Examples: "ab cd"
        // gives "ab " and "cd"; two CJK characters followed by closing punctuation give the first
        // alone and the second with the punctuation.
        bool starts = out.empty();
        if (!starts && !is_space(c) && !closes(c)) {
            const char32_t prev = chars[i - 1].c;
            starts = is_space(prev) || is_cjk(prev) || is_cjk(c);
        }
        if (starts) {
            out.push_back({i, i + 1});
        } else {
            out.back().end = i + 1;
        }
    }
    return out;
}

class LineBuilder {
public:
    LineBuilder(const std::vector<TextChar> &chars, const LayoutRules &rules) : chars_(chars), rules_(rules) {}

    // Where the character would end if placed now.
    int place(std::size_t i, bool dry_run) {
        int x = x_;
        const char32_t c = chars_[i].c;
        if (c == U'\t' && rules_.expand_tabs) {
            const int tab = std::max(rules_.tab_width, 1);
            // An expanded tab always moves forward to the next multiple: with tab_width 8, x 13
            // goes to 16 and x 16 goes to 24. A tab_width below 1 counts as 1.
            x = (x / tab + 1) * tab;
        } else {
            x += chars_[i].advance;
        }
        if (!dry_run) {
            // Expanded tabs move the pen but are not recorded, so nothing is drawn for them.
            if (!(c == U'\t' && rules_.expand_tabs)) line_.chars.push_back({i, x_});
            x_ = x;
            // Only non-space characters push the width out, which leaves trailing spaces and tabs
            // out of it.
            if (!is_space(c)) line_.width = x;
        }
        return x;
    }

    // The end of the segment's last visible character, if placed now.
    int visible_end(const Segment &s) {
        const int saved_x = x_;
        int end = x_;
        for (std::size_t i = s.begin; i < s.end; ++i) {
            const int next = place(i, true);
            if (!is_space(chars_[i].c)) end = next;
            // place reads x_, so the dry run advances x_ step by step and restores it afterwards;
            // tab stops therefore land where they would in a real placement.
            x_ = next;
        }
        x_ = saved_x;
        return end;
    }

    // A line holding only expanded tabs has no chars but x_ > 0, so it still counts as begun.
    bool empty() const { return line_.chars.empty() && x_ == 0; }
    void finish(std::vector<LaidLine> &lines) {
        lines.push_back(std::move(line_));
        line_ = {};
        x_ = 0;
    }

private:
    const std::vector<TextChar> &chars_;
    const LayoutRules &rules_;
    LaidLine line_;
    int x_ = 0;
};

}  // namespace

std::u32string decode_utf16(std::u16string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        // A high surrogate followed by a low one joins them: D83D DE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            out.push_back(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            out.push_back(0xFFFD);
        } else {
            out.push_back(u);
        }
    }
    return out;
}

std::vector<TextChar> strip_prefixes(std::u32string_view text, bool show_marks) {
    std::vector<TextChar> out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != U'&') {
            out.push_back({text[i], false, 0, nullptr});
        } else if (i + 1 < text.size()) {
            ++i;
            out.push_back({text[i], show_marks && text[i] != U'&', 0, nullptr});
        }
    }
    return out;
}

std::vector<TextChar> plain_chars(std::u32string_view text) {
    std::vector<TextChar> out;
    out.reserve(text.size());
    for (char32_t c : text) out.push_back({c, false, 0, nullptr});
    return out;
}

std::vector<LaidLine> lay_out(const std::vector<TextChar> &chars, const LayoutRules &rules) {
    std::vector<LaidLine> lines;
    LineBuilder line(chars, rules);
    std::size_t i = 0;
    // Using <= means empty text, or text ending in a line break, still gives a final empty line.
    while (i <= chars.size()) {
        // One paragraph: up to the next line break or the end.
        std::size_t end = i;
        while (end < chars.size() && (rules.single_line || !is_line_break(chars[end].c))) ++end;
        const bool wraps = rules.word_break && !rules.single_line;
        for (const Segment &s : segments(chars, i, end)) {
            // The check runs only on a begun line, so a segment wider than max_width goes onto a
            // line of its own and overflows instead of looping.
            if (wraps && !line.empty() && line.visible_end(s) > rules.max_width) line.finish(lines);
            for (std::size_t k = s.begin; k < s.end; ++k) {
                // In single-line mode the paragraph runs to the end of the text, and line breaks
                // inside it are skipped rather than placed.
                if (!(rules.single_line && is_line_break(chars[k].c))) line.place(k, false);
            }
        }
        line.finish(lines);
        if (end == chars.size()) break;
        i = end + 1;
        // A \r followed by \n ends one line, not two.
        if (chars[end].c == U'\r' && i < chars.size() && chars[i].c == U'\n') ++i;
    }
    return lines;
}

}  // namespace ce::gdi
