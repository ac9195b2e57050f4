/*
 * Reads strings from a string-table block, where each string is a 16-bit length followed by that
 * many UTF-16 units with no terminator, and turns such units into a u16string.
 */
#include "gwes/resources/string_table.h"

namespace ce::resources {

std::optional<Bytes> string_in_block(Bytes block, unsigned index) {
    if (index > 15) return std::nullopt;
    std::uint64_t at = 0;
    // Skips earlier strings by their lengths: for index 2 with lengths 0 and 3, the reads are at
    // 0, 2 and 10. A block that ends early gives nothing.
    for (unsigned i = 0;; ++i) {
        auto length = read16(block, at);
        if (!length) return std::nullopt;
        auto chars = slice(block, at + 2, std::uint64_t{*length} * 2);
        if (!chars) return std::nullopt;
        if (i == index) return chars;
        at += 2 + std::uint64_t{*length} * 2;
    }
}

std::u16string utf16_from_bytes(Bytes units) {
    std::u16string text(units.size() / 2, u'\0');
    // Units are little-endian, and an odd trailing byte is dropped.
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(le16(units.data() + 2 * i));
    return text;
}

}  // namespace ce::resources
