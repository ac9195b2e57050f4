/*
 * Converts between the seven-field, comma-separated hexadecimal calibration text and a TouchRange
 * made of its first four fields, and derives a range from a CALIBDATA record. Parsing reads each
 * field through a Cursor with read_hex, following scanf "%x" rules, and refuses a range with no
 * width or no height. Formatting writes the range and then three zeros, each with append_hex.
 */
#include "calib_text.h"

#include <algorithm>
#include <array>

namespace ce::nrvusb {

namespace {

constexpr int kFieldCount = 7;

bool is_blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r'; }

int hex_digit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Reads characters of a bounded view; past its end or at a NUL there is nothing more.
class Cursor {
public:
    explicit Cursor(std::u16string_view text) : text_(text) {}
    char16_t peek(std::size_t ahead = 0) const {
        // Past the end it reads as NUL, so every loop stops there just as it would at an embedded
        // NUL.
        return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : u'\0';
    }
    void skip(std::size_t count = 1) { pos_ = std::min(pos_ + count, text_.size()); }

private:
    std::u16string_view text_;
    std::size_t pos_ = 0;
};

// One "%x" conversion. nullopt when no digit is there or the value does not fit 32 bits.
std::optional<std::uint32_t> read_hex(Cursor &in) {
    while (in.peek() != u'\0' && is_blank(in.peek())) in.skip();
    bool negative = false;
    if (in.peek() == u'+' || in.peek() == u'-') {
        negative = in.peek() == u'-';
        in.skip();
    }
    // The prefix is skipped only when a digit follows it: in "0xg" the 0 is read as the value and
    // the x is left.
    if (in.peek() == u'0' && (in.peek(1) == u'x' || in.peek(1) == u'X') && hex_digit(in.peek(2)) >= 0) in.skip(2);
    if (hex_digit(in.peek()) < 0) return std::nullopt;
    std::uint64_t value = 0;
    for (int digit = hex_digit(in.peek()); digit >= 0; digit = hex_digit(in.peek())) {
        value = value * 16 + static_cast<std::uint64_t>(digit);
        // This is checked after every digit, and the 64-bit value cannot overflow before the
        // check, so nine digits such as 100000000 are refused.
        if (value > 0xFFFFFFFFull) return std::nullopt;
        in.skip();
    }
    const auto result = static_cast<std::uint32_t>(value);
    // A minus sign negates modulo 2^32, so "-1" gives 0xFFFFFFFF.
    return negative ? static_cast<std::uint32_t>(0u - result) : result;
}

void append_hex(std::u16string &out, std::uint32_t value) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    std::array<char16_t, 8> digits{};
    int count = 0;
    do {
        digits[count++] = kDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    out += u"0x";
    // Pads to at least four digits, so 0x64 becomes 0x0064; longer values are written whole.
    for (int pad = count; pad < 4; ++pad) out += u'0';
    while (count > 0) out += digits[--count];
}

}  // namespace

std::optional<TouchRange> parse_calib_text(std::u16string_view text) {
    Cursor in(text);
    std::array<std::int32_t, 4> fields{};
    // Only four fields are read; anything after the fourth is ignored.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            // Blanks are skipped only before a number, so "1 ,2" fails here.
            if (in.peek() != u',') return std::nullopt;
            in.skip();
        }
        const auto value = read_hex(in);
        if (!value) return std::nullopt;
        fields[i] = static_cast<std::int32_t>(*value);
    }
    const TouchRange range{fields[0], fields[1], fields[2], fields[3]};
    // A range with no width or no height is refused: 0x10,0,0x10,0x20 has min_x equal to max_x.
    if (range.min_x == range.max_x || range.min_y == range.max_y) return std::nullopt;
    return range;
}

std::u16string format_calib_text(const TouchRange &range) {
    const std::array<std::int32_t, kFieldCount> fields = {range.min_x, range.min_y, range.max_x, range.max_y,
                                                          0, 0, 0};
    std::u16string text;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) text += u',';
        append_hex(text, static_cast<std::uint32_t>(fields[i]));
    }
    return text;
}

TouchRange range_of_record(const CALIBDATA &record) {
    // Each axis is ordered, so a record with xLeft 900 and xRight 100 gives min_x 100 and max_x
    // 900.
    return {std::min(record.xLeft, record.xRight), std::min(record.yTop, record.yBottom),
            std::max(record.xLeft, record.xRight), std::max(record.yTop, record.yBottom)};
}

}  // namespace ce::nrvusb
