// swscanf for the device's UTF-16 text.
// Every edge case (white space, signs, a bare "0x", out-of-range numbers, running out of input) comes out
// as glibc's sscanf gives it for the same ASCII text, so a program parses the same on the host as it is
// tested against; numbers are clamped as a 64-bit long, then cut to the device's 32-bit int.
#include <cstdint>
#include <string_view>

#include "cewchar.h"
#include "text.h"

namespace {

// get returns this at the end of input; no UTF-16 unit is negative, so it never collides with a
// real unit.
constexpr int kEof = -1;

// Matches space and the control characters tab through carriage return (9 to 13).
bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

unsigned digit_value(int c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    // 99 exceeds every base used (at most 16), so any non-digit ends the digit loop.
    return 99;
}

struct Spec {
    bool suppress = false;
    int width = -1;  // -1: as far as the field goes
    char16_t length = 0;
    char16_t conversion = 0;
};

// input_failure ends the scan with EOF if nothing was assigned yet; mismatch ends it with the
// count so far.
enum class Outcome { converted, input_failure, mismatch };

// Where %c and %s put their text: UTF-16 units, or with 'h' one byte each, '?' standing for what
// ASCII lacks so a buffer sized in characters never overflows.
class TextSink {
public:
    TextSink(const Spec &spec, va_list &args) {
        // A suppressed conversion takes no pointer from the list, which keeps later arguments
        // lined up; put then discards what it gets.
        if (spec.suppress) return;
        if (spec.length == u'h') narrow_ = va_arg(args, char *);
        else wide_ = va_arg(args, wchar_t *);
    }

    void put(int unit) {
        // put writes no terminator by itself; %c relies on that, and %s calls terminate.
        if (wide_) *wide_++ = static_cast<wchar_t>(unit);
        else if (narrow_) *narrow_++ = unit < 0x80 ? static_cast<char>(unit) : '?';
    }

    void terminate() { put(0); }

private:
    wchar_t *wide_ = nullptr;
    char *narrow_ = nullptr;
};

class Scanner {
public:
    Scanner(const wchar_t *input, const wchar_t *format, va_list args)
        : input_(ce::wide_view(input)), format_(reinterpret_cast<const char16_t *>(format)) {
        // The scan consumes a copy, so the caller's list is not advanced.
        va_copy(args_, args);
    }
    ~Scanner() { va_end(args_); }
    Scanner(const Scanner &) = delete;
    Scanner &operator=(const Scanner &) = delete;

    int run() {
        const char16_t *f = format_;
        // White space in the format is remembered rather than applied at once, so a run of it
        // skips the input's white space once, before the next literal or directive.
        bool skip_space = false;
        while (*f != 0) {
            char16_t fc = *f++;
            if (fc != u'%') {
                if (is_space(fc)) {
                    skip_space = true;
                    continue;
                }
                if (skip_space) skip_white();
                skip_space = false;
                int c = get();
                // Input that ends before a literal counts as an input failure; a different unit is
                // a mismatch.
                if (c == kEof) return failed_on_input();
                if (c != fc) return assigned_;
                continue;
            }
            Spec spec;
            // A format that ends right after '%' stops the scan with the count so far.
            if (!parse(f, spec)) return assigned_;
            // Every conversion except %c and %n skips leading white space; those two skip it only
            // after white space in the format.
            if (skip_space || (spec.conversion != u'c' && spec.conversion != u'n')) skip_white();
            skip_space = false;
            Outcome outcome = convert(spec);
            if (outcome == Outcome::input_failure) return failed_on_input();
            if (outcome == Outcome::mismatch) return assigned_;
        }
        return assigned_;
    }

private:
    // EOF only when nothing was assigned yet, even if a suppressed conversion matched.
    int failed_on_input() const { return assigned_ == 0 ? -1 : assigned_; }

    // pos_ counts UTF-16 units, which is also what %n reports.
    int get() { return pos_ < input_.size() ? input_[pos_++] : kEof; }
    void unget(int c) {
        // Steps back only over a unit that was actually read, so ungetting kEof leaves the
        // position alone.
        if (c != kEof) --pos_;
    }
    void skip_white() {
        while (pos_ < input_.size() && is_space(input_[pos_])) ++pos_;
    }

    // Reads what follows '%'; false when the format ends first.
    static bool parse(const char16_t *&f, Spec &spec) {
        // Repeated '*' are accepted.
        for (; *f == u'*'; ++f) spec.suppress = true;
        if (*f >= u'0' && *f <= u'9') {
            int width = 0;
            // Digits past 100000000 are ignored, so the width stays within int; a width of 0 is
            // treated as none.
            for (; *f >= u'0' && *f <= u'9'; ++f) width = width > 100000000 ? width : width * 10 + (*f - u'0');
            spec.width = width == 0 ? -1 : width;
        }
        if (*f == u'h' || *f == u'l') spec.length = *f++;
        if (*f == 0) return false;
        spec.conversion = *f++;
        return true;
    }

    Outcome convert(const Spec &spec) {
        switch (spec.conversion) {
        case u'%': {
            int c = get();
            // After the usual white-space skip, %% must match a literal '%'.
            if (c == kEof) return Outcome::input_failure;
            if (c != u'%') return Outcome::mismatch;
            return Outcome::converted;
        }
        case u'n':
            // Reports the units consumed so far and does not add to the count of assigned
            // conversions.
            if (!spec.suppress) store_signed(spec, static_cast<int64_t>(pos_));
            return Outcome::converted;
        case u'c':
            return scan_chars(spec);
        case u's':
            return scan_string(spec);
        case u'd':
            return scan_number(spec, 10, true);
        case u'i':
            return scan_number(spec, 0, true);
        case u'u':
            return scan_number(spec, 10, false);
        case u'x':
        case u'X':
            return scan_number(spec, 16, false);
        default:
            return Outcome::mismatch;
        }
    }

    Outcome scan_chars(const Spec &spec) {
        // Reads exactly width units, white space included, and writes no terminator. Input that
        // runs out after the first unit ends the field early but still counts; e.g. "%3c" on "ab"
        // stores 'a' and 'b'.
        int width = spec.width < 0 ? 1 : spec.width;
        int c = get();
        if (c == kEof) return Outcome::input_failure;
        TextSink sink(spec, args_);
        do sink.put(c);
        while (--width > 0 && (c = get()) != kEof);
        if (!spec.suppress) ++assigned_;
        return Outcome::converted;
    }

    Outcome scan_string(const Spec &spec) {
        int width = spec.width;
        int c = get();
        if (c == kEof) return Outcome::input_failure;
        TextSink sink(spec, args_);
        // A width of -1 means unbounded; with width 3 the decrement reaches 0 after the third
        // unit. White space ends the field and is pushed back for the next directive.
        do {
            if (is_space(c)) {
                unget(c);
                break;
            }
            sink.put(c);
        } while ((width <= 0 || --width > 0) && (c = get()) != kEof);
        sink.terminate();
        if (!spec.suppress) ++assigned_;
        return Outcome::converted;
    }

    // The width counts the sign and a 0x prefix; base 0 (%i) takes the base from the prefix.
    Outcome scan_number(const Spec &spec, unsigned base, bool is_signed) {
        int width = spec.width;
        int c = get();
        if (c == kEof) return Outcome::input_failure;
        bool negative = false;
        if (c == u'-' || c == u'+') {
            negative = c == u'-';
            // The sign uses up width; e.g. "%2d" on "-123" leaves room for one digit and stores
            // -1.
            if (width > 0) --width;
            c = get();
        }
        size_t digits = 0;
        // A leading 0 counts as a digit, so with %x or %i a bare "0x" still converts to 0, with
        // both units consumed.
        if (width != 0 && c == u'0') {
            if (width > 0) --width;
            ++digits;
            c = get();
            if (width != 0 && (c == u'x' || c == u'X')) {
                if (base == 0) base = 16;
                if (base == 16) {
                    if (width > 0) --width;
                    c = get();
                }
            } else if (base == 0) {
                // For %i, "017" reads as octal 15 and "0x1A" as hex 26.
                base = 8;
            }
        }
        if (base == 0) base = 10;

        uint64_t magnitude = 0;
        bool overflow = false;
        for (; c != kEof && width != 0; c = get()) {
            unsigned value = digit_value(c);
            if (value >= base) break;
            // Once the value would pass UINT64_MAX the magnitude stops growing, but digits keep
            // being consumed.
            if (magnitude > (UINT64_MAX - value) / base) overflow = true;
            else magnitude = magnitude * base + value;
            ++digits;
            if (width > 0) --width;
        }
        unget(c);
        // No digit means a mismatch; a sign already read stays consumed.
        if (digits == 0) return Outcome::mismatch;

        if (spec.suppress) return Outcome::converted;
        if (is_signed) {
            int64_t value = 0;
            if (!negative) value = overflow || magnitude > INT64_MAX ? INT64_MAX : static_cast<int64_t>(magnitude);
            else value = overflow || magnitude > uint64_t{1} << 63 ? INT64_MIN : static_cast<int64_t>(0 - magnitude);
            store_signed(spec, value);
        } else {
            // A negated unsigned value wraps; e.g. %u of "-5" gives 2^64 - 5, which is stored as
            // 4294967291.
            store_unsigned(spec, overflow ? UINT64_MAX : negative ? 0 - magnitude : magnitude);
        }
        ++assigned_;
        return Outcome::converted;
    }

    void store_signed(const Spec &spec, int64_t value) {
        // h writes a short; any other length writes an int.
        if (spec.length == u'h') *va_arg(args_, short *) = static_cast<short>(value);
        else *va_arg(args_, int *) = static_cast<int>(value);
    }

    void store_unsigned(const Spec &spec, uint64_t value) {
        if (spec.length == u'h') *va_arg(args_, unsigned short *) = static_cast<unsigned short>(value);
        else *va_arg(args_, unsigned *) = static_cast<unsigned>(value);
    }

    std::u16string_view input_;
    size_t pos_ = 0;
    const char16_t *format_;
    va_list args_;
    // Counts stored conversions only; %n and suppressed conversions leave it alone.
    int assigned_ = 0;
};

// Every entry point below funnels into this function. The va_list forms need no va_end here,
// because only a copy of the list is consumed.
int scan(const wchar_t *input, const wchar_t *format, va_list args) { return Scanner(input, format, args).run(); }

}  // namespace

// glibc's <wchar.h> renames swscanf and vswscanf to __isoc99_* in C++11 and later translation units, while
// C++03 ones (the programs) keep the plain names: every spelling has to land here, never in glibc.
extern "C" int ce_swscanf(const wchar_t *, const wchar_t *, ...) CE_NOTHROW __asm__("swscanf");
extern "C" int ce_vswscanf(const wchar_t *, const wchar_t *, va_list) CE_NOTHROW __asm__("vswscanf");
extern "C" int ce_isoc99_swscanf(const wchar_t *, const wchar_t *, ...) CE_NOTHROW __asm__("__isoc99_swscanf");
extern "C" int ce_isoc99_vswscanf(const wchar_t *, const wchar_t *, va_list) CE_NOTHROW
    __asm__("__isoc99_vswscanf");

int ce_vswscanf(const wchar_t *input, const wchar_t *format, va_list args) CE_NOTHROW {
    return scan(input, format, args);
}

int ce_isoc99_vswscanf(const wchar_t *input, const wchar_t *format, va_list args) CE_NOTHROW {
    return scan(input, format, args);
}

int ce_swscanf(const wchar_t *input, const wchar_t *format, ...) CE_NOTHROW {
    va_list args;
    va_start(args, format);
    int assigned = scan(input, format, args);
    va_end(args);
    return assigned;
}

int ce_isoc99_swscanf(const wchar_t *input, const wchar_t *format, ...) CE_NOTHROW {
    va_list args;
    va_start(args, format);
    int assigned = scan(input, format, args);
    va_end(args);
    return assigned;
}
