/*
 * Draws text through the GDI calls into memory device contexts, then checks the pixels and metrics
 * that result. ink_of finds the bounding box of all non-background pixels. ink_gap asks the
 * selected font's engine how far below the cell top its tallest glyph starts. With both, a test
 * can turn the ink it sees back into where the text cell was placed. The tests cover placement by
 * DrawTextW, TextOutW and ExtTextOutW, real glyphs for Chinese, surrogate pairs, metrics for
 * several heights and weights, DT_CALCRECT measuring, word wrap, the layout rules beneath it,
 * prefix underlines, alignment, a missing font file, and two threads drawing at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <thread>

#include "gdi_test_util.h"
#include "gwes/gdi/freetype_engine.h"
#include "gwes/gdi/objects.h"
#include "gwes/gdi/text_layout.h"
#include "kernel/text.h"

namespace ce::gdi {
namespace {

using test::MemoryDc;
using test::Selected;

// The calibration prompt, as the program holds it.
const WCHAR kPrompt[] = L"请触摸标志区域，要取消，请按ESC键退出。";
// COLORREF stores 0x00BBGGRR, so this is blue 0xFF with red and green 0x20 each.
constexpr COLORREF kBlue = 0x00FF2020;

struct Ink {
    // The box starts inverted so the first inked pixel replaces every side through min and max;
    // while left is still INT_MAX, no pixel was found.
    Rect box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    bool any() const { return box.left != INT_MAX; }
};

// The smallest rectangle holding every pixel that is not `background`.
Ink ink_of(const Surface &s, Pixel background = 0) {
    Ink ink;
    for (int y = 0; y < s.height(); ++y) {
        for (int x = 0; x < s.width(); ++x) {
            // Pixels equal to background, 0 by default, are skipped; every other value counts as
            // ink, including a background fill.
            if (s.at(x, y) == background) continue;
            // Right and bottom are x + 1 and y + 1, which keeps the box half-open like Rect.
            ink.box = {std::min(ink.box.left, x), std::min(ink.box.top, y), std::max(ink.box.right, x + 1),
                       std::max(ink.box.bottom, y + 1)};
        }
    }
    return ink;
}

// Decoding UTF-16 into code points turns a surrogate pair into one char32_t, as the engine's glyph
// lookup expects.
std::u32string codes(const WCHAR *text) { return decode_utf16(wide_view(text)); }

// How far below the cell's top the font's tallest ink among `text` starts.
int ink_gap(HDC dc, const WCHAR *text) {
    // Uses whatever font is currently selected into dc, so the gap matches the font the text was
    // drawn with.
    auto font = object_table().find_as<Font>(GetCurrentObject(dc, OBJ_FONT));
    const std::u32string c = codes(text);
    int gap = INT_MAX;
    for (const auto &glyph : font->engine().glyphs(font->style(), c)) {
        // Glyphs with no rows have no ink and are skipped. Ascent minus top is how far below the
        // cell top a glyph's ink starts, and the minimum over the text is the gap of the tallest
        // glyph; if no glyph has ink, INT_MAX is returned.
        if (glyph->rows > 0) gap = std::min(gap, font->metrics().ascent - glyph->top);
    }
    return gap;
}

HFONT create_font(LONG height, LONG weight = FW_NORMAL) {
    // Only height and weight are set; every other LOGFONTW field stays zero.
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    return CreateFontIndirectW(&lf);
}

// The prompt as the calibration screen draws it: default font, blue, transparent, centred in a
// rectangle whose top is 180 on an 800 x 480 black back buffer.
TEST(Text, CentredPromptStartsAtTheRequestedTop) {
    MemoryDc back(800, 480);
    LOGFONTW lf{};
    // Only the quality is set, so the height stays 0, which asks for the default cell height.
    lf.lfQuality = CLEARTYPE_QUALITY;
    Selected font(back.dc(), CreateFontIndirectW(&lf));
    SetTextColor(back.dc(), kBlue);
    SetBkMode(back.dc(), TRANSPARENT);
    // The rectangle runs from y = 180 to the bottom of the 480-high buffer, and DT_CENTER centres
    // the text across the full 800 width.
    RECT r{0, 180, 800, 480};
    // DrawTextW returns the height of the drawn text, which for one line is one cell.
    const int height = DrawTextW(back.dc(), kPrompt, -1, &r, DT_CENTER);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(back.dc(), &tm));
    EXPECT_EQ(height, tm.tmHeight) << "one line";
    EXPECT_EQ(tm.tmHeight, Font::kDefaultCellHeight) << "a zero height asks for the default cell";

    const Ink ink = ink_of(back.surface());
    ASSERT_TRUE(ink.any()) << "the prompt left no ink";
    const int gap = ink_gap(back.dc(), kPrompt);
    // The ink begins exactly ink_gap below the cell top, so this places the cell top at 180.
    EXPECT_EQ(ink.box.top, 180 + gap) << "top ink row: the cell's top is the requested top";
    EXPECT_GE(gap, 0);
    // The gap may exceed the internal leading by at most one pixel.
    EXPECT_LE(gap, tm.tmInternalLeading + 1) << "ink starts within the cell's leading";
    EXPECT_LE(ink.box.bottom, 180 + tm.tmHeight + 1);
    SIZE extent{};
    // 21 is the UTF-16 length of kPrompt; every character is in the BMP, so each takes one unit.
    ASSERT_TRUE(GetTextExtentPoint32W(back.dc(), kPrompt, 21, &extent));
    // Integer division, so an odd remainder puts the extra pixel on the right.
    const int left = (800 - extent.cx) / 2;
    EXPECT_NEAR(ink.box.left, left, 2) << "centred: the text cell starts at (800 - width) / 2";
    // The last character, a full stop, inks only its left part.
    EXPECT_LE(ink.box.right, left + extent.cx + 1);
    // The full stop's ink ends inside the last cell, so the right edge is more than one widest
    // character short of the cell's left.
    EXPECT_GT(ink.box.right, left + extent.cx - tm.tmMaxCharWidth);

    // Every inked pixel is the blue blended over black: red and green stay in blue's proportion.
    for (int y = ink.box.top; y < ink.box.bottom; ++y) {
        for (int x = ink.box.left; x < ink.box.right; ++x) {
            const Pixel p = back.surface().at(x, y);
            // A surface Pixel is read as 0x00RRGGBB.
            const int red = (p >> 16) & 0xff, green = (p >> 8) & 0xff, blue = p & 0xff;
            ASSERT_EQ(red, green) << "pixel (" << x << "," << y << ") " << std::hex << p;
            // Blending over black scales each channel by the same coverage, so red and green stay
            // equal at 0x20 and red/blue stays 32/255; multiplying out gives red * 255 ≈ blue *
            // 32, with 255 of slack for rounding.
            ASSERT_NEAR(red * 255, blue * 32, 255) << "pixel (" << x << "," << y << ") " << std::hex << p;
        }
    }
}

TEST(Text, TextOutPutsTheCellTopAtY) {
    MemoryDc canvas(200, 60);
    SetBkMode(canvas.dc(), TRANSPARENT);
    SetTextColor(canvas.dc(), RGB(255, 255, 255));
    // TRANSPARENT leaves only glyph pixels on the surface, so the ink box is the glyphs' box.
    ASSERT_TRUE(TextOutW(canvas.dc(), 10, 20, L"Hello", 5));
    const Ink ink = ink_of(canvas.surface());
    ASSERT_TRUE(ink.any());
    // Same reasoning as the centred prompt: ink top minus gap puts the cell top at y = 20.
    EXPECT_EQ(ink.box.top, 20 + ink_gap(canvas.dc(), L"Hello"));
    EXPECT_NEAR(ink.box.left, 10, 2);

    // OPAQUE fills the whole cell with the background colour first.
    MemoryDc opaque(200, 60);
    // Without SetBkMode the DC keeps its default OPAQUE mode, so the blue fill covers the whole
    // cell and the ink box must equal the cell.
    SetBkColor(opaque.dc(), RGB(0, 0, 255));
    ASSERT_TRUE(ExtTextOutW(opaque.dc(), 10, 20, 0, nullptr, L"Hello", 5, nullptr));
    SIZE extent{};
    GetTextExtentPoint32W(opaque.dc(), L"Hello", 5, &extent);
    // extent.cy is the cell height, so the expected box is the cell anchored at (10,20).
    EXPECT_EQ(ink_of(opaque.surface()).box, (Rect{10, 20, 10 + extent.cx, 20 + extent.cy}));
    // ETO_OPAQUE fills its rectangle; ETO_CLIPPED keeps the text inside it.
    MemoryDc clipped(200, 60);
    SetBkMode(clipped.dc(), TRANSPARENT);
    SetTextColor(clipped.dc(), RGB(255, 255, 255));
    SetBkColor(clipped.dc(), RGB(0, 255, 0));
    const RECT box{12, 22, 30, 40};
    // The text starts at (10,20), above and left of box. ETO_OPAQUE fills box with green even in
    // TRANSPARENT mode, and ETO_CLIPPED drops any glyph ink outside box, so the ink box is exactly
    // box.
    ASSERT_TRUE(ExtTextOutW(clipped.dc(), 10, 20, ETO_OPAQUE | ETO_CLIPPED, &box, L"Hello", 5, nullptr));
    EXPECT_EQ(ink_of(clipped.surface()).box, Rect::from_win32(box));
}

TEST(Text, ChineseDrawsRealGlyphsNotBoxes) {
    // A new DC carries the default font, which is the one whose coverage is checked.
    HDC dc = CreateCompatibleDC(nullptr);
    auto font = object_table().find_as<Font>(GetCurrentObject(dc, OBJ_FONT));
    ASSERT_NE(font, nullptr);
    const std::u32string text = codes(kPrompt);
    const char32_t unassigned = 0xE000;  // private use: the font has nothing there
    const auto glyphs = font->engine().glyphs(font->style(), text);
    // Shaping the unassigned code point gives the missing-glyph box, a reference that each prompt
    // glyph must differ from.
    const auto notdef = font->engine().glyphs(font->style(), std::u32string_view(&unassigned, 1)).front();
    ASSERT_TRUE(notdef->missing);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const std::string what = "character " + std::to_string(i) + " of the prompt";
        EXPECT_FALSE(glyphs[i]->missing) << what;
        EXPECT_GT(glyphs[i]->rows, 0) << what << " has no ink";
        // Coverage bitmaps are compared whole: a real glyph must not reproduce the .notdef bitmap.
        EXPECT_NE(glyphs[i]->coverage, notdef->coverage) << what << " is drawn as the .notdef box";
    }
    DeleteDC(dc);
}

TEST(Text, SurrogatePairsAreOneCharacter) {
    MemoryDc canvas(10, 10);
    const WCHAR pair[] = {0xD840, 0xDC00, 0};  // U+20000, beyond the font
    const WCHAR box[] = {0xE000, 0};
    const WCHAR lone[] = {0xD840, 0};
    const WCHAR replacement[] = {0xFFFD, 0};
    SIZE a{}, b{}, c{}, d{};
    ASSERT_TRUE(GetTextExtentPoint32W(canvas.dc(), pair, 2, &a));
    ASSERT_TRUE(GetTextExtentPoint32W(canvas.dc(), box, 1, &b));
    ASSERT_TRUE(GetTextExtentPoint32W(canvas.dc(), lone, 1, &c));
    ASSERT_TRUE(GetTextExtentPoint32W(canvas.dc(), replacement, 1, &d));
    // U+E000 is also missing, so if the pair is treated as one character its width equals one
    // missing glyph.
    EXPECT_EQ(a.cx, b.cx) << "a pair is one missing glyph, not two";
    // The unpaired high surrogate must measure the same as the replacement character.
    EXPECT_EQ(c.cx, d.cx) << "a lone surrogate draws as U+FFFD";
    INT dx[2] = {};
    INT fit = -1;
    // With a 1000-pixel limit both UTF-16 units fit. dx holds the running extent per unit, and
    // both halves of the pair report the pair's full width.
    ASSERT_TRUE(GetTextExtentExPointW(canvas.dc(), pair, 2, 1000, &fit, dx, &a));
    EXPECT_EQ(fit, 2);
    EXPECT_EQ(dx[0], a.cx);
    EXPECT_EQ(dx[1], a.cx);
}

TEST(Text, FontSizesAndWeight) {
    MemoryDc canvas(10, 10);
    struct Case {
        LONG height;
        LONG weight;
    };
    // A negative height asks for that character height (cell minus internal leading), a positive
    // one for that cell height, and 0 for the default cell; weight 0 reads back as FW_NORMAL.
    for (const Case &c : {Case{-12, FW_NORMAL}, Case{-20, FW_NORMAL}, Case{20, FW_NORMAL}, Case{13, FW_BOLD}, Case{0, 0}}) {
        const std::string what = "height " + std::to_string(c.height) + ", weight " + std::to_string(c.weight);
        Selected font(canvas.dc(), create_font(c.height, c.weight));
        TEXTMETRICW tm{};
        ASSERT_TRUE(GetTextMetricsW(canvas.dc(), &tm)) << what;
        if (c.height < 0) {
            EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, -c.height) << what << ": character height";
        } else {
            EXPECT_EQ(tm.tmHeight, c.height == 0 ? Font::kDefaultCellHeight : c.height) << what << ": cell height";
        }
        EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight) << what;
        EXPECT_EQ(tm.tmWeight, c.weight == 0 ? FW_NORMAL : c.weight) << what;
        EXPECT_GT(tm.tmAveCharWidth, 0) << what;
        EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth) << what;
        SIZE size{};
        GetTextExtentPoint32W(canvas.dc(), L"x", 1, &size);
        EXPECT_EQ(size.cy, tm.tmHeight) << what;
        // The test requires the width of "x" to equal tmAveCharWidth for every size.
        EXPECT_EQ(size.cx, tm.tmAveCharWidth) << what;
    }
    SIZE normal{}, bold{};
    {
        Selected font(canvas.dc(), create_font(-16, FW_NORMAL));
        GetTextExtentPoint32W(canvas.dc(), L"Bold text", 9, &normal);
    }
    {
        Selected font(canvas.dc(), create_font(-16, FW_BOLD));
        GetTextExtentPoint32W(canvas.dc(), L"Bold text", 9, &bold);
    }
    EXPECT_GT(bold.cx, normal.cx) << "bold glyphs are wider";
}

TEST(Text, DrawTextMeasuresWithCalcRect) {
    MemoryDc canvas(10, 10);
    TEXTMETRICW tm{};
    GetTextMetricsW(canvas.dc(), &tm);
    // Measures a string's width over its full UTF-16 length, as reported by wide_view.
    const auto extent = [&](const WCHAR *text) {
        SIZE s{};
        GetTextExtentPoint32W(canvas.dc(), text, static_cast<int>(wide_view(text).size()), &s);
        return static_cast<int>(s.cx);
    };
    struct Case {
        const char *name;
        const WCHAR *text;
        UINT format;
        int width;
        int lines;
    };
    const Case cases[] = {
        {"one line", L"Calibrate", DT_SINGLELINE, extent(L"Calibrate"), 1},
        {"line breaks", L"a\nbb\r\nccc", 0, extent(L"ccc"), 3},
        {"line breaks ignored on a single line", L"ab\ncd", DT_SINGLELINE, extent(L"abcd"), 1},
        {"prefix", L"&File", 0, extent(L"File"), 1},
        {"double ampersand", L"A&&B", 0, extent(L"A&B"), 1},
        {"no prefix", L"&File", DT_NOPREFIX, extent(L"&File"), 1},
        {"Chinese", kPrompt, 0, extent(kPrompt), 1},
    };
    for (const Case &c : cases) {
        // The 1x1 start rectangle shows that DT_CALCRECT keeps left and top and sets right and
        // bottom to fit the text.
        RECT r{5, 7, 6, 8};
        const int height = DrawTextW(canvas.dc(), c.text, -1, &r, c.format | DT_CALCRECT);
        EXPECT_EQ(height, c.lines * tm.tmHeight) << c.name;
        EXPECT_EQ(r.left, 5) << c.name;
        EXPECT_EQ(r.top, 7) << c.name;
        EXPECT_EQ(r.right - r.left, c.width) << c.name;
        EXPECT_EQ(r.bottom - r.top, c.lines * tm.tmHeight) << c.name;
    }
    // Every case above used DT_CALCRECT, so the surface must still hold no ink.
    EXPECT_EQ(ink_of(canvas.surface()).any(), false) << "DT_CALCRECT draws nothing";
    // no text is still a line high; a count of 0 leaves the rectangle, an empty string has no width
    struct Empty {
        const char *name;
        int count;
        UINT format;
        RECT after;
    } empties[] = {
        {"a count of 0", 0, DT_CALCRECT, RECT{0, 0, 100, 100}},
        {"an empty string", -1, DT_CALCRECT, RECT{0, 0, 0, 0}},
        {"an empty single line", -1, DT_CALCRECT | DT_SINGLELINE, RECT{0, 0, 0, tm.tmHeight}},
        {"an empty string drawn", -1, 0, RECT{0, 0, 100, 100}},
    };
    for (const Empty &e : empties) {
        RECT r{0, 0, 100, 100};
        // The count-0 case passes "abc" so the count, not the string, makes the text empty. Every
        // case returns one line height, but only the DT_CALCRECT cases move the rectangle: an
        // empty string shrinks it to width and height 0, and DT_SINGLELINE keeps one line's
        // height.
        EXPECT_EQ(DrawTextW(canvas.dc(), e.count == 0 ? L"abc" : L"", e.count, &r, e.format), tm.tmHeight) << e.name;
        EXPECT_TRUE(r.right == e.after.right && r.bottom == e.after.bottom)
            << e.name << ": expected the rectangle to end at " << e.after.right << "," << e.after.bottom << ", got "
            << r.right << "," << r.bottom;
    }
}

TEST(Text, WordBreakWrapsBetweenWordsAndCjkCharacters) {
    MemoryDc canvas(10, 10);
    TEXTMETRICW tm{};
    GetTextMetricsW(canvas.dc(), &tm);
    SIZE two_words{}, cjk{};
    GetTextExtentPoint32W(canvas.dc(), L"one two", 7, &two_words);
    GetTextExtentPoint32W(canvas.dc(), L"请触摸", 3, &cjk);

    // Two pixels wider than "one two", so "one two" fits but "three" does not; the space at the
    // break is not counted, so the widest line is exactly two_words.cx.
    RECT r{0, 0, two_words.cx + 2, 0};
    EXPECT_EQ(DrawTextW(canvas.dc(), L"one two three", -1, &r, DT_WORDBREAK | DT_CALCRECT), 2 * tm.tmHeight);
    EXPECT_EQ(r.right, two_words.cx) << "the widest line is \"one two\"";

    // Exactly as wide as three CJK characters. They break between any two characters, so seven
    // give lines of 3, 3 and 1.
    r = RECT{0, 0, cjk.cx, 0};
    EXPECT_EQ(DrawTextW(canvas.dc(), L"请触摸标志区域", -1, &r, DT_WORDBREAK | DT_CALCRECT), 3 * tm.tmHeight)
        << "seven characters, three to a line";
    EXPECT_EQ(r.right, cjk.cx);

    // Even a 1-pixel width keeps the word on one line rather than splitting it.
    r = RECT{0, 0, 1, 0};
    EXPECT_EQ(DrawTextW(canvas.dc(), L"unbreakable", -1, &r, DT_WORDBREAK | DT_CALCRECT), tm.tmHeight)
        << "a word wider than the line stays whole";
}

// Layout alone, with every character 10 pixels wide.
TEST(Text, LayoutRules) {
    // Strips prefixes, keeping underline marks, and fixes every advance at 10. It then renders
    // each laid line as its placed characters, a bar and its width, so "ab |20" means a, b and the
    // space were placed but the line measures 20.
    const auto lay = [](std::u32string_view text, LayoutRules rules) {
        std::vector<TextChar> chars = strip_prefixes(text, true);
        for (TextChar &c : chars) c.advance = 10;
        std::vector<std::string> out;
        for (const LaidLine &line : lay_out(chars, rules)) {
            std::u32string s;
            for (const LaidChar &laid : line.chars) s += chars[laid.index].c;
            out.push_back(utf16_to_utf8(std::u16string(s.begin(), s.end())) + "|" + std::to_string(line.width));
        }
        return out;
    };
    struct Case {
        const char *name;
        std::u32string_view text;
        LayoutRules rules;
        std::vector<std::string> lines;  // characters placed, then the line's width
    };
    const Case cases[] = {
        {"wrap leaves the space at the break undrawn", U"ab cd ef", {false, true, false, 40, 0}, {"ab |20", "cd |20", "ef|20"}},
        {"spaces fit when the word does", U"ab cd", {false, true, false, 50, 0}, {"ab cd|50"}},
        {"no wrap without word break", U"ab cd ef", {false, false, false, 50, 0}, {"ab cd ef|80"}},
        {"closing punctuation stays on its line", U"请按，退出", {false, true, false, 30, 0}, {"请按，|30", "退出|20"}},
        {"tab stops", U"a\tb", {false, false, true, 0, 40}, {"ab|50"}},
        {"empty lines kept", U"a\n\nb", {false, false, false, 0, 0}, {"a|10", "|0", "b|10"}},
        {"single line drops breaks", U"a\r\nb", {true, true, false, 0, 0}, {"ab|20"}},
        {"prefix underlined, not drawn", U"&Open", {true, false, false, 0, 0}, {"Open|40"}},
    };
    for (const Case &c : cases) EXPECT_EQ(lay(c.text, c.rules), c.lines) << c.name;

    // "a&bc&&d&" gives a, b (underlined), c, a literal '&' from "&&", and d; the trailing lone '&'
    // adds nothing, leaving 5 characters.
    const std::vector<TextChar> marked = strip_prefixes(U"a&bc&&d&", true);
    ASSERT_EQ(marked.size(), 5u);
    EXPECT_TRUE(marked[1].underline);
    EXPECT_EQ(marked[1].c, U'b');
    EXPECT_EQ(marked[3].c, U'&');
    EXPECT_FALSE(marked[3].underline);
    // With false, the prefix is still removed, but its character is not marked for underline.
    EXPECT_FALSE(strip_prefixes(U"&b", false)[0].underline) << "hidden prefixes";
}

TEST(Text, PrefixUnderlinesItsCharacter) {
    const auto draw = [](const WCHAR *text, UINT format) {
        // Returning an owning pointer keeps the canvas alive after the lambda, so its surface can
        // be inspected.
        auto canvas = std::make_unique<MemoryDc>(60, 30);
        SetBkMode(canvas->dc(), TRANSPARENT);
        SetTextColor(canvas->dc(), RGB(255, 255, 255));
        RECT r{0, 0, 60, 30};
        DrawTextW(canvas->dc(), text, -1, &r, format);
        return canvas;
    };
    const auto underlined = draw(L"&x", 0);
    const auto plain = draw(L"x", 0);
    const Ink a = ink_of(underlined->surface());
    const Ink b = ink_of(plain->surface());
    // The underline adds ink below the glyph without moving the top.
    EXPECT_GT(a.box.bottom, b.box.bottom) << "an underline below the x";
    EXPECT_EQ(a.box.top, b.box.top);
    const auto escaped = draw(L"&&", 0);
    const auto literal = draw(L"&", DT_NOPREFIX);
    // "&&" must draw the same ink as a literal '&' drawn with DT_NOPREFIX.
    EXPECT_EQ(ink_of(escaped->surface()).box, ink_of(literal->surface()).box) << "\"&&\" draws one '&'";
}

TEST(Text, AlignmentInTheRectangle) {
    struct Case {
        const char *name;
        UINT format;
        int left;  // expected cell left for a text of width w in (10, 5, 110, 45)
        int top;
    };
    MemoryDc probe(1, 1);
    SIZE size{};
    GetTextExtentPoint32W(probe.dc(), L"Ok", 2, &size);
    // The probe DC has the same default font as the canvases, so w and h are the "Ok" cell size
    // for every case.
    const int w = size.cx, h = size.cy;
    const Case cases[] = {
        {"left top", DT_LEFT | DT_TOP | DT_SINGLELINE, 10, 5},
        {"centre", DT_CENTER | DT_SINGLELINE, 10 + (100 - w) / 2, 5},
        {"right", DT_RIGHT | DT_SINGLELINE, 110 - w, 5},
        {"vertical centre", DT_VCENTER | DT_SINGLELINE, 10, 5 + (40 - h) / 2},
        {"bottom", DT_BOTTOM | DT_SINGLELINE, 10, 45 - h},
    };
    for (const Case &c : cases) {
        MemoryDc canvas(120, 50);
        SetBkColor(canvas.dc(), RGB(0, 0, 255));  // OPAQUE: the cell shows as a blue box
        RECT r{10, 5, 110, 45};
        DrawTextW(canvas.dc(), L"Ok", 2, &r, c.format);
        EXPECT_EQ(ink_of(canvas.surface()).box, (Rect{c.left, c.top, c.left + w, c.top + h})) << c.name;
    }
}

TEST(Text, MissingFontFileFailsWithItsName) {
    std::string error;
    // Opening a missing file must return null and fill error with one line that names the path and
    // kSystemFontPackage.
    EXPECT_EQ(FreeTypeEngine::open("/nonexistent/fonts/wqy-microhei.ttc", &error), nullptr);
    EXPECT_NE(error.find("/nonexistent/fonts/wqy-microhei.ttc"), std::string::npos) << error;
    EXPECT_NE(error.find(kSystemFontPackage), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
}

// Two threads draw the same picture into two memory device contexts at once; each must come out
// as it does alone.
TEST(Text, TwoThreadsDrawAtOnce) {
    // Each call creates, selects, restores and deletes its own font and pen, so the two threads
    // never share a GDI object they made.
    const auto draw = [](MemoryDc &canvas, int rounds) {
        HFONT font = create_font(-14, FW_BOLD);
        HGDIOBJ old_font = SelectObject(canvas.dc(), font);
        HPEN pen = CreatePen(PS_SOLID, 3, RGB(255, 128, 64));
        HGDIOBJ old_pen = SelectObject(canvas.dc(), pen);
        for (int i = 0; i < rounds; ++i) {
            RECT r{0, 0, 160, 60};
            SetTextColor(canvas.dc(), kBlue);
            DrawTextW(canvas.dc(), kPrompt, -1, &r, DT_CENTER | DT_WORDBREAK);
            MoveToEx(canvas.dc(), 0, 30, nullptr);
            LineTo(canvas.dc(), 160, 50);
            Rectangle(canvas.dc(), 5, 5, 40, 20);
            // The source and destination are the same DC: the left 80 columns are copied over the
            // right half.
            BitBlt(canvas.dc(), 80, 0, 80, 60, canvas.dc(), 0, 0, SRCCOPY);
        }
        SelectObject(canvas.dc(), old_pen);
        SelectObject(canvas.dc(), old_font);
        DeleteObject(pen);
        DeleteObject(font);
    };
    MemoryDc reference(160, 60);
    // One round sets the reference, and twenty rounds on each thread must leave the identical
    // picture, so the test relies on repeated rounds drawing over themselves unchanged.
    draw(reference, 1);
    MemoryDc first(160, 60);
    MemoryDc second(160, 60);
    std::thread a([&] { draw(first, 20); });
    std::thread b([&] { draw(second, 20); });
    a.join();
    b.join();
    for (const MemoryDc *canvas : {&first, &second}) {
        for (int y = 0; y < 60; ++y) {
            for (int x = 0; x < 160; ++x) {
                // Any differing pixel means one thread's drawing changed the other's output.
                ASSERT_EQ(canvas->surface().at(x, y), reference.surface().at(x, y)) << "pixel (" << x << "," << y << ")";
            }
        }
    }
}

}  // namespace
}  // namespace ce::gdi
