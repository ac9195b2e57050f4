/*
 * Decodes uncompressed BITMAPINFOHEADER pictures of 1, 4, 8, 24 or 32 bits per pixel, either into
 * a gdi::Surface or, for an icon image, into ARGB pixels. open_dib checks the header, reads the
 * colour table and finds the rows. It returns either a DibRows view over the caller's bytes or an
 * error string. Both decoders then read each pixel through DibRows. An icon image has the same
 * layout with a doubled height in its header, and its 1-bit mask rows follow the colour rows.
 */
#include "gwes/resources/dib.h"

#include <array>
#include <cstdlib>

namespace ce::resources {

namespace {

constexpr std::uint32_t kInfoHeaderSize = 40;
// Pictures far larger than the device's screen are taken for damage.
constexpr std::int64_t kMaxSide = 16384;
// 16,777,216 pixels, so a 4096 x 4096 picture is the largest square allowed.
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 24;

// The colour rows of a DIB, read pixel by pixel.
class DibRows {
public:
    int width = 0;
    int height = 0;  // of the colour rows
    bool top_down = false;
    unsigned bits = 0;
    std::array<std::uint32_t, 256> palette{};  // 0x00RRGGBB
    // A view into the caller's bytes, which must outlive the DibRows.
    Bytes rows;                                // the colour rows, then anything after them
    std::uint64_t stride = 0;

    // 0x00RRGGBB, and the pixel's fourth byte for 32 bits per pixel.
    std::uint32_t rgb(int x, int y) const {
        const std::uint8_t *row = row_at(y);
        switch (bits) {
        case 32:
        case 24: {
            const std::uint8_t *p = row + static_cast<std::size_t>(x) * (bits / 8);
            // Bytes are stored blue, green, red; at 32 bits the fourth byte is left to
            // fourth_byte.
            return (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
        }
        default: {
            const std::size_t bit = static_cast<std::size_t>(x) * bits;
            // Pixels pack from the high bit down. At 4 bits, x = 2 lands at bit 8: byte 1, shift
            // 4, the high nibble. x = 3 lands at bit 12: byte 1, shift 0, the low nibble.
            const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
            return palette[(row[bit / 8] >> shift) & ((1u << bits) - 1)];
        }
        }
    }
    std::uint8_t fourth_byte(int x, int y) const { return row_at(y)[static_cast<std::size_t>(x) * 4 + 3]; }

private:
    const std::uint8_t *row_at(int y) const {
        // Bottom-up pictures store the last row first, so row y is read from stored row height - 1
        // - y.
        const int stored = top_down ? y : height - 1 - y;
        return rows.data() + static_cast<std::size_t>(stored) * stride;
    }
};

// Rows are padded to whole 32-bit words: 3 pixels at 24 bits take 12 bytes, and 10 pixels at 1 bit
// take 4.
std::uint64_t row_stride(std::int64_t width, unsigned bits) { return ((static_cast<std::uint64_t>(width) * bits + 31) / 32) * 4; }

// Header, colour table and the place of the rows; `icon` halves the height the header gives.
std::variant<DibRows, std::string> open_dib(Bytes dib, bool icon) {
    auto header_size = read32(dib, 0);
    // A header_size of at least 40 that lies inside dib keeps the unchecked reads below, up to
    // offset 36, inside the bytes.
    if (!header_size || *header_size < kInfoHeaderSize || *header_size > dib.size())
        return std::string("not a bitmap: no BITMAPINFOHEADER");
    const auto width = static_cast<std::int32_t>(*read32(dib, 4));
    const auto raw_height = static_cast<std::int32_t>(*read32(dib, 8));
    const std::uint16_t planes = *read16(dib, 12);
    const std::uint16_t bits = *read16(dib, 14);
    const std::uint32_t compression = *read32(dib, 16);
    const std::uint32_t colours_used = *read32(dib, 32);
    if (planes != 1) return std::string("bitmap with " + std::to_string(planes) + " planes");
    if (compression != 0) return std::string("compressed bitmaps are not supported");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return std::string(std::to_string(bits) + " bits per pixel are not supported");
    // A negative height means top-down rows; its magnitude is the height.
    std::int64_t height = std::llabs(static_cast<std::int64_t>(raw_height));
    if (icon) {
        // Icons must be bottom-up with an even height; a 32 x 32 icon's header says 64.
        if (raw_height < 0 || height % 2 != 0) return std::string("icon image with an odd or negative height");
        height /= 2;
    }
    // width times the 64-bit height is computed in 64 bits, so the product cannot overflow.
    if (width <= 0 || height == 0 || width > kMaxSide || height > kMaxSide || width * height > kMaxPixels)
        return std::string("bitmap of " + std::to_string(width) + " x " + std::to_string(height) + " pixels");

    DibRows out;
    out.width = width;
    out.height = static_cast<int>(height);
    out.top_down = raw_height < 0;
    out.bits = bits;
    std::uint64_t colours = colours_used;
    if (bits <= 8) {
        // A palette holds at most 2^bits colours, and 0 means the full count, such as 256 for 8
        // bits. At 24 and 32 bits, colours_used entries are skipped before the rows and no palette
        // is read.
        const std::uint64_t most = 1u << bits;
        if (colours == 0) colours = most;
        if (colours > most) return std::string("colour table larger than the pixels can use");
    }
    auto table = slice(dib, *header_size, colours * 4);
    if (!table) return std::string("colour table runs past the end");
    if (bits <= 8) {
        // The high byte of each entry is dropped.
        for (std::size_t i = 0; i < colours; ++i) out.palette[i] = le32(table->data() + 4 * i) & 0x00FFFFFFu;
    }
    out.stride = row_stride(width, bits);
    const std::uint64_t pixels_at = *header_size + colours * 4;
    auto rows = slice(dib, pixels_at, out.stride * static_cast<std::uint64_t>(height));
    if (!rows) return std::string("pixel rows run past the end");
    // rows runs to the end of dib, not just over the colour rows, so the icon mask after them can
    // be reached.
    out.rows = dib.subspan(static_cast<std::size_t>(pixels_at));
    return out;
}

}  // namespace

std::variant<gdi::Surface, std::string> decode_bitmap(Bytes dib) {
    auto opened = open_dib(dib, false);
    if (auto *error = std::get_if<std::string>(&opened)) return std::move(*error);
    const DibRows &rows = std::get<DibRows>(opened);
    // Surface rows come out top-down whatever the file's order, since rgb does the flip.
    gdi::Surface surface(rows.width, rows.height);
    for (int y = 0; y < rows.height; ++y) {
        for (int x = 0; x < rows.width; ++x) surface.set(x, y, rows.rgb(x, y));
    }
    return surface;
}

std::variant<IconPixels, std::string> decode_icon_image(Bytes dib) {
    auto opened = open_dib(dib, true);
    if (auto *error = std::get_if<std::string>(&opened)) return std::move(*error);
    const DibRows &rows = std::get<DibRows>(opened);
    const std::uint64_t colour_bytes = rows.stride * static_cast<std::uint64_t>(rows.height);
    const std::uint64_t mask_stride = row_stride(rows.width, 1);
    // The mask starts right after the colour rows and uses 1-bit rows: a 32 x 32 icon at 32 bits
    // has 4096 colour bytes, then 32 mask rows of 4 bytes.
    auto mask = slice(rows.rows, colour_bytes, mask_stride * static_cast<std::uint64_t>(rows.height));
    if (!mask) return std::string("icon mask runs past the end");

    bool has_alpha = false;
    // Any non-zero fourth byte makes the whole image use its fourth bytes as alpha; when all are
    // zero, the mask decides.
    if (rows.bits == 32) {
        for (int y = 0; y < rows.height && !has_alpha; ++y) {
            for (int x = 0; x < rows.width && !has_alpha; ++x) has_alpha = rows.fourth_byte(x, y) != 0;
        }
    }
    IconPixels icon;
    icon.width = rows.width;
    icon.height = rows.height;
    icon.argb.resize(static_cast<std::size_t>(rows.width) * static_cast<std::size_t>(rows.height));
    for (int y = 0; y < rows.height; ++y) {
        // The mask row is flipped here directly, which matches because icons are always bottom-up,
        // negative heights having been rejected.
        const std::uint8_t *mask_row = mask->data() + static_cast<std::size_t>(rows.height - 1 - y) * mask_stride;
        for (int x = 0; x < rows.width; ++x) {
            std::uint32_t alpha;
            if (has_alpha) {
                alpha = rows.fourth_byte(x, y);
            } else {
                // A set mask bit means transparent, and bits are read from the high end of each
                // byte.
                const bool transparent = (mask_row[x / 8] >> (7 - x % 8)) & 1;
                alpha = transparent ? 0 : 0xFF;
            }
            icon.argb[static_cast<std::size_t>(y) * rows.width + x] = (alpha << 24) | rows.rgb(x, y);
        }
    }
    return icon;
}

}  // namespace ce::resources
