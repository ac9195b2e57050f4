/*
 * Draws the contact sheet: a label for each row, then its tiles as box-averaged thumbnails with
 * caption and verdict beneath, all written as one PNG. write_contact_sheet first loads every
 * picture to settle the thumbnail height and the sheet's size, then paints background, frames,
 * thumbnails and text in that order, so text lands over everything else. sheet_columns picks one
 * column count for all rows, so every row's tiles stand in the same grid. TextPen draws through
 * the host font engine and writes nothing when there is none.
 */
#include "demo_sheet.h"

#include <algorithm>
#include <optional>

#include "demo_pen.h"
#include "gwes/gdi/gdi.h"
#include "gwes/gdi/png.h"
#include "gwes/gdi/text_layout.h"
#include "kernel/text.h"

namespace ce::cli::demo {

namespace {

constexpr int kThumbWidth = 240;
constexpr int kMargin = 12;
// A column's step: a thumbnail plus the gap before the next.
constexpr int kCellWidth = kThumbWidth + kMargin;
// A screen shows the whole width of the sheet: rows of tiles wrap within it.
constexpr int kMostWidth = 1920;
// The band above a row's tiles that holds its label.
constexpr int kLabelHeight = 26;
// Room under a thumbnail for the caption and the verdict, whose baselines sit 16 and 33 pixels
// below it.
constexpr int kCaptionHeight = 38;
constexpr gdi::Pixel kBackground = 0x202428, kFrame = 0x606870, kText = 0xF0F0F0, kPass = 0x60D060, kFail = 0xFF5050;

// Each thumbnail pixel is the mean of the source pixels it covers.
void paste_thumbnail(const gdi::Surface &source, gdi::Surface &sheet, int left, int top, int width, int height) {
    for (int y = 0; y < height; ++y) {
        // The source rows covered by thumbnail row y; the max keeps at least one when enlarging,
        // so n is never zero. Shrinking 480 rows to 144, row 0 gets y0 = 0 and y1 = 480 / 144 = 3,
        // so source rows 0 to 2.
        int y0 = y * source.height() / height, y1 = std::max(y0 + 1, (y + 1) * source.height() / height);
        for (int x = 0; x < width; ++x) {
            int x0 = x * source.width() / width, x1 = std::max(x0 + 1, (x + 1) * source.width() / width);
            uint32_t r = 0, g = 0, b = 0, n = 0;
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx, ++n) {
                    gdi::Pixel p = source.at(sx, sy);
                    // Each channel of the 0xRRGGBB pixel is summed apart from the others.
                    r += (p >> 16) & 0xFF, g += (p >> 8) & 0xFF, b += p & 0xFF;
                }
            // The per-channel means are packed back into one pixel.
            sheet.set(left + x, top + y, ((r / n) << 16) | ((g / n) << 8) | (b / n));
        }
    }
}

void fill(gdi::Surface &s, int left, int top, int width, int height, gdi::Pixel colour) {
    // Clipped to the surface, so a rectangle partly off it paints only the part on it.
    for (int y = std::max(top, 0); y < std::min(top + height, s.height()); ++y)
        for (int x = std::max(left, 0); x < std::min(left + width, s.width()); ++x) s.set(x, y, colour);
}

}  // namespace

TextPen::TextPen(gdi::Surface &surface)
    : canvas_(surface, gdi::Point{0, 0}, {surface.bounds()}), engine_(gdi::host_font_engine()) {}

void TextPen::write(int x, int baseline, const std::string &text, int ppem, gdi::Pixel colour) {
    // Without a font engine the sheet still comes out, only without text.
    if (!engine_) return;
    // UTF-8 becomes code points by way of UTF-16, so CJK labels get one glyph per character.
    std::u32string code_points = gdi::decode_utf16(utf8_to_utf16(text));
    for (const auto &glyph : engine_->glyphs({ppem, false, false}, code_points)) {
        // A glyph without coverage, such as a space, only moves the pen.
        if (!glyph->coverage.empty())
            canvas_.blend_mask(x + glyph->left, baseline - glyph->top, glyph->coverage.data(), glyph->width,
                               glyph->rows, glyph->width, colour);
        x += glyph->advance;
    }
}

namespace {

// Columns for tiles that wrap within kMostWidth, as few as keep every profile's tile rows full:
// 14 tiles make two rows of 7 rather than 9 and 5.
size_t sheet_columns(const std::vector<SheetRow> &rows) {
    // (1920 - 12) / 252 gives 7 tiles at most on a line.
    const size_t most = (kMostWidth - kMargin) / kCellWidth;
    size_t columns = 1;
    for (const SheetRow &row : rows) {
        // The lines a row needs at that width, then its tiles spread evenly over them: 9 tiles
        // need 2 lines and so 5 columns, giving rows of 5 and 4 rather than 7 and 2. The widest
        // row decides for all.
        const size_t lines = (row.tiles.size() + most - 1) / most;
        // An empty row needs no lines and leaves the count alone.
        if (lines > 0) columns = std::max(columns, (row.tiles.size() + lines - 1) / lines);
    }
    return columns;
}

}  // namespace

std::string write_contact_sheet(const std::vector<SheetRow> &rows, const std::filesystem::path &file) {
    // every thumbnail keeps the screen's proportions, taken from the first picture there is
    int thumb_height = kThumbWidth * 3 / 5;
    std::vector<std::vector<std::optional<gdi::Surface>>> pictures;
    for (const SheetRow &row : rows) {
        auto &loaded = pictures.emplace_back();
        for (const SheetTile &tile : row.tiles) {
            loaded.push_back(gdi::read_png(tile.picture));
            // Only the very first tile of the first row sets the height; if it fails to load, the
            // default stays even when later pictures load.
            if (loaded.back() && pictures.size() == 1 && loaded.size() == 1)
                thumb_height = kThumbWidth * loaded.back()->height() / std::max(loaded.back()->width(), 1);
        }
    }
    const size_t columns = sheet_columns(rows);
    const int tile_height = thumb_height + kCaptionHeight + kMargin;
    auto tile_lines = [&](const SheetRow &row) {
        // A row without tiles still takes one line of height.
        return static_cast<int>(std::max<size_t>((row.tiles.size() + columns - 1) / columns, 1));
    };
    int height = kMargin;
    for (const SheetRow &row : rows) height += kLabelHeight + tile_lines(row) * tile_height;
    // 12 + columns × 252 wide; the height keeps at least one label band, so an empty list still
    // makes a sheet.
    gdi::Surface sheet(kMargin + static_cast<int>(columns) * kCellWidth, std::max(height, kMargin + kLabelHeight));
    fill(sheet, 0, 0, sheet.width(), sheet.height(), kBackground);
    TextPen pen(sheet);
    int top = kMargin;
    for (size_t r = 0; r < rows.size(); ++r) {
        // Baseline 18 puts the 16-pixel label inside its 26-pixel band.
        pen.write(kMargin, top + 18, rows[r].label, 16, kText);
        for (size_t i = 0; i < rows[r].tiles.size(); ++i) {
            const SheetTile &tile = rows[r].tiles[i];
            const int left = kMargin + static_cast<int>(i % columns) * kCellWidth;
            const int thumb_top = top + kLabelHeight + static_cast<int>(i / columns) * tile_height;
            // A one-pixel frame around the thumbnail, red for a failed step.
            fill(sheet, left - 1, thumb_top - 1, kThumbWidth + 2, thumb_height + 2, tile.passed ? kFrame : kFail);
            // Black inside, so a missing picture shows as an empty box.
            fill(sheet, left, thumb_top, kThumbWidth, thumb_height, 0);
            if (const auto &picture = pictures[r][i]) {
                // a picture of other proportions, such as an error map with its caption, keeps its own
                int width = kThumbWidth, height = kThumbWidth * picture->height() / std::max(picture->width(), 1);
                // A picture too tall is fitted to the height instead: a 400x600 picture would be
                // 360 high, so it becomes 96x144, centred with 72 pixels on each side.
                if (height > thumb_height) {
                    height = thumb_height;
                    width = thumb_height * picture->width() / std::max(picture->height(), 1);
                }
                // Neither side may fall to zero for a sliver of a picture.
                width = std::max(width, 1), height = std::max(height, 1);
                paste_thumbnail(*picture, sheet, left + (kThumbWidth - width) / 2,
                                thumb_top + (thumb_height - height) / 2, width, height);
            }
            pen.write(left, thumb_top + thumb_height + 16, tile.caption, 13, kText);
            pen.write(left, thumb_top + thumb_height + 33, tile.verdict, 12, tile.passed ? kPass : kFail);
        }
        top += kLabelHeight + tile_lines(rows[r]) * tile_height;
    }
    std::string error;
    // An empty string means the PNG was written.
    return gdi::write_png(sheet, file, &error) ? "" : error;
}

}  // namespace ce::cli::demo
