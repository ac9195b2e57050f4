/*
 * Implements the printf family for 16-bit wide text. Formatter walks the format once, copying
 * plain units and parsing each '%' directive into a Directive, then pulls its argument and writes
 * padded text through Output. Output drops anything beyond a unit limit and records that it did.
 * The C entry points differ only in the limit they pass and in how they copy the text out, add a
 * terminator and report truncation.
 */
#include "wide_format.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <string_view>

#include "cewchar.h"
#include "text.h"

namespace ce {

namespace {

// Collects output up to a limit, so that a huge width never costs more than the caller can take.
class Output {
public:
    explicit Output(size_t limit) : limit_(limit) {}

    // limit_ never falls below the text size, so room cannot wrap. A count past the room is cut
    // and the cut is remembered, so a width of a billion writes only what fits.
    void put(char16_t c, size_t count = 1) {
        size_t room = limit_ - text_.size();
        if (count > room) {
            truncated_ = true;
            count = room;
        }
        text_.append(count, c);
    }

    void put(std::u16string_view s) {
        size_t room = limit_ - text_.size();
        if (s.size() > room) {
            truncated_ = true;
            s = s.substr(0, room);
        }
        text_.append(s);
    }

    bool truncated() const { return truncated_; }
    const std::u16string &text() const { return text_; }
    std::u16string take() { return std::move(text_); }

private:
    size_t limit_;
    std::u16string text_;
    bool truncated_ = false;
};

struct Directive {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    bool zero = false;
    size_t width = 0;
    // Absent means no precision was given, which differs from an explicit 0: e.g. %.0d prints
    // nothing for 0.
    std::optional<size_t> precision;
    char16_t length = 0;
    char16_t conversion = 0;
};

bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

size_t read_count(const char16_t *&f) {
    size_t n = 0;
    // Each step clamps at INT_MAX, so a long run of digits cannot overflow n.
    for (; is_digit(*f); ++f) n = std::min<size_t>(n * 10 + (*f - u'0'), INT_MAX);
    return n;
}

uint64_t magnitude_of(int value) {
    // Negates in 64 bits, so INT_MIN gives 2147483648 rather than overflowing.
    return value < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(value)) : static_cast<uint64_t>(value);
}

std::u16string_view wide_text(const wchar_t *s, std::optional<size_t> precision) {
    const auto *units = reinterpret_cast<const char16_t *>(s);
    // With a precision, the scan stops after that many units even if no terminator comes.
    size_t n = 0;
    while ((!precision || n < *precision) && units[n] != 0) ++n;
    return {units, n};
}

// With a precision only as many bytes are read as the characters written need, and a character
// that does not fit whole is left out.
std::u16string narrow_text(const char *s, std::optional<size_t> precision) {
    if (!precision) return utf8_to_utf16(s);
    std::u16string out;
    size_t i = 0;
    while (out.size() < *precision && s[i] != 0) {
        auto lead = static_cast<unsigned char>(s[i]);
        // The sequence length comes from the lead byte; a stray continuation byte, or 0xF8 and
        // above, is taken alone and decodes to U+FFFD.
        size_t extra = lead >= 0xF8 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        size_t n = 1;
        while (n <= extra && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
        std::u16string piece = utf8_to_utf16(std::string_view(s + i, n));
        // E.g. with precision 1, a four-byte character decodes to a surrogate pair of 2 units, so
        // it is left out whole.
        if (out.size() + piece.size() > *precision) break;
        out += piece;
        i += n;
    }
    return out;
}

class Formatter {
public:
    Formatter(const char16_t *format, va_list args, size_t limit) : format_(format), out_(limit) {
        // The formatter consumes a copy, so the caller's list is not advanced.
        va_copy(args_, args);
    }
    ~Formatter() { va_end(args_); }
    Formatter(const Formatter &) = delete;
    Formatter &operator=(const Formatter &) = delete;

    Output run() {
        const char16_t *f = format_;
        while (*f != 0) {
            if (*f != u'%') {
                out_.put(*f++);
                continue;
            }
            const char16_t *start = f++;
            Directive d;
            // When the format ends inside a directive, or the conversion is unknown, the
            // directive's own text from '%' to where parsing stopped is copied; e.g. "%5q" is
            // copied as written.
            if (!parse(f, d) || !emit(d)) out_.put(std::u16string_view(start, static_cast<size_t>(f - start)));
        }
        return std::move(out_);
    }

private:
    // Reads what follows '%'; false when the format ends first.
    bool parse(const char16_t *&f, Directive &d) {
        for (;; ++f) {
            if (*f == u'-') d.left = true;
            else if (*f == u'+') d.plus = true;
            else if (*f == u' ') d.space = true;
            else if (*f == u'#') d.alternate = true;
            else if (*f == u'0') d.zero = true;
            else break;
        }
        if (*f == u'*') {
            ++f;
            int width = va_arg(args_, int);
            // A negative * width means left-justify using its magnitude; e.g. -6 gives width 6
            // with '-'.
            if (width < 0) d.left = true;
            d.width = static_cast<size_t>(magnitude_of(width));
        } else {
            d.width = read_count(f);
        }
        if (*f == u'.') {
            ++f;
            if (*f == u'*') {
                ++f;
                int precision = va_arg(args_, int);
                // A negative * precision counts as none given.
                if (precision >= 0) d.precision = static_cast<size_t>(precision);
            } else {
                d.precision = read_count(f);
            }
        }
        if (*f == u'h' || *f == u'l') d.length = *f++;
        if (*f == 0) return false;
        d.conversion = *f++;
        return true;
    }

    // False for a conversion this formatter does not know.
    bool emit(const Directive &d) {
        switch (d.conversion) {
        case u'%':
            out_.put(u'%');
            return true;
        case u'd':
        case u'i': {
            int value = va_arg(args_, int);
            // With h the value keeps only its low 16 bits, read as signed; e.g. 70000 prints 4464.
            if (d.length == u'h') value = static_cast<short>(value);
            emit_number(d, value < 0, magnitude_of(value), 10, false, true);
            return true;
        }
        case u'u':
        case u'x':
        case u'X': {
            unsigned value = va_arg(args_, unsigned);
            if (d.length == u'h') value = static_cast<unsigned short>(value);
            emit_number(d, false, value, d.conversion == u'u' ? 10 : 16, d.conversion == u'X', false);
            return true;
        }
        case u'c': {
            int value = va_arg(args_, int);
            // With h only the low byte is kept, read as a Latin-1 unit; otherwise the low 16 bits
            // are kept.
            char16_t c = d.length == u'h' ? static_cast<unsigned char>(value) : static_cast<char16_t>(value);
            emit_padded(d, std::u16string_view(&c, 1));
            return true;
        }
        case u's':
            if (d.length == u'h') {
                const char *s = va_arg(args_, const char *);
                emit_padded(d, narrow_text(s ? s : "(null)", d.precision));
            } else {
                const wchar_t *s = va_arg(args_, const wchar_t *);
                emit_padded(d, wide_text(s ? s : L"(null)", d.precision));
            }
            return true;
        default:
            return false;
        }
    }

    void emit_padded(const Directive &d, std::u16string_view body) {
        size_t pad = d.width > body.size() ? d.width - body.size() : 0;
        if (!d.left) out_.put(u' ', pad);
        out_.put(body);
        if (d.left) out_.put(u' ', pad);
    }

    void emit_number(const Directive &d, bool negative, uint64_t magnitude, unsigned base, bool upper, bool is_signed) {
        const char *symbols = upper ? "0123456789ABCDEF" : "0123456789abcdef";
        char16_t digits[24];
        size_t count = 0;
        for (uint64_t v = magnitude; v != 0; v /= base) digits[count++] = static_cast<char16_t>(symbols[v % base]);
        // Zero prints one '0' unless the precision is exactly 0; an absent precision counts as not
        // 0 here.
        if (count == 0 && d.precision != size_t{0}) digits[count++] = u'0';
        std::reverse(digits, digits + count);

        // A sign is added only for the signed decimal conversions and 0x only for hex, so two
        // units always suffice.
        char16_t prefix[2];
        size_t prefix_size = 0;
        if (is_signed && negative) prefix[prefix_size++] = u'-';
        else if (is_signed && d.plus) prefix[prefix_size++] = u'+';
        else if (is_signed && d.space) prefix[prefix_size++] = u' ';
        if (d.alternate && base == 16 && magnitude != 0) {
            prefix[prefix_size++] = u'0';
            prefix[prefix_size++] = upper ? u'X' : u'x';
        }

        size_t zeros = d.precision && *d.precision > count ? *d.precision - count : 0;
        size_t length = prefix_size + zeros + count;
        // The 0 flag turns padding into zeros only when there is no '-' and no precision. E.g.
        // "%05d" with -42 gives prefix "-" and 2 digits, so length 3; 2 more zeros give "-0042".
        if (d.zero && !d.left && !d.precision && d.width > length) {
            zeros += d.width - length;
            length = d.width;
        }
        // The rest of the width is spaces; e.g. "%8.3x" of 5 gives 5 spaces, then "005".
        size_t pad = d.width > length ? d.width - length : 0;
        if (!d.left) out_.put(u' ', pad);
        out_.put(std::u16string_view(prefix, prefix_size));
        out_.put(u'0', zeros);
        out_.put(std::u16string_view(digits, count));
        if (d.left) out_.put(u' ', pad);
    }

    const char16_t *format_;
    va_list args_;
    Output out_;
};

Output format_bounded(const wchar_t *format, va_list args, size_t limit) {
    return Formatter(reinterpret_cast<const char16_t *>(format), args, limit).run();
}

// Copies the text and its terminator; the buffer holds at least text.size() + 1 units.
size_t store(wchar_t *buf, const std::u16string &text) {
    std::copy(text.begin(), text.end(), buf);
    buf[text.size()] = 0;
    return text.size();
}

constexpr size_t kWindowFormatLimit = 1024;

}  // namespace

std::u16string format_wide(const char16_t *format, va_list args) {
    // npos leaves no effective limit, so this text is never truncated.
    return Formatter(format, args, std::u16string::npos).run().take();
}

}  // namespace ce

extern "C" {

int swprintf(wchar_t *buf, size_t count, const wchar_t *format, ...) CE_NOTHROW {
    // count is the buffer size in units, including the terminator; 0 leaves no room even for the
    // terminator, so nothing is written.
    if (count == 0) return -1;
    va_list args;
    va_start(args, format);
    ce::Output out = ce::format_bounded(format, args, count - 1);
    va_end(args);
    size_t written = ce::store(buf, out.text());
    // On truncation the buffer still holds the cut, terminated text; e.g. count 4 with "hello"
    // leaves "hel" and returns -1.
    return out.truncated() ? -1 : static_cast<int>(written);
}

int _vsnwprintf(wchar_t *buf, size_t count, const wchar_t *format, va_list args) CE_NOTHROW {
    // Unlike swprintf, no unit is kept back for the terminator. Count 5 with "hello" fills all 5
    // units, writes no terminator and returns 5; "hello!" does the same but returns -1.
    ce::Output out = ce::format_bounded(format, args, count);
    const std::u16string &text = out.text();
    std::copy(text.begin(), text.end(), buf);
    if (text.size() < count) buf[text.size()] = 0;
    return out.truncated() ? -1 : static_cast<int>(text.size());
}

int _snwprintf(wchar_t *buf, size_t count, const wchar_t *format, ...) CE_NOTHROW {
    va_list args;
    va_start(args, format);
    int written = _vsnwprintf(buf, count, format, args);
    va_end(args);
    return written;
}

int wvsprintfW(LPWSTR buf, LPCWSTR format, va_list args) {
    // Output is capped at 1023 units plus the terminator, so buf must hold 1024. Truncation is not
    // reported; the cut length is returned.
    ce::Output out = ce::format_bounded(format, args, ce::kWindowFormatLimit - 1);
    return static_cast<int>(ce::store(buf, out.text()));
}

int wsprintfW(LPWSTR buf, LPCWSTR format, ...) {
    va_list args;
    va_start(args, format);
    int written = wvsprintfW(buf, format, args);
    va_end(args);
    return written;
}

}  // extern "C"
