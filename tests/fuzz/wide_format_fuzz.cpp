// The wide C library's scanning and formatting, checked against glibc's narrow functions on the same
// text wherever glibc can take it. The first byte chooses:
//   0: swscanf of the rest (UTF-16LE) with the formats the programs scan with, "%d" and seven "%x";
//   1: wsprintfW with a format the programs use (the next byte picks it), two numbers and a string
//      from the rest;
//   2: wsprintfW with a format from the rest made of the conversions both sides agree on, and
//      numbers for its arguments.
// wsprintfW's output must always end with a zero within its 1024 units; the buffer has exactly
// that many, so a write past it is caught.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "kernel/text.h"
#include "windows.h"

namespace {

constexpr size_t kWindowUnits = 1024;

std::u16string units_of(const uint8_t *data, size_t size) {
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2) {
        char16_t c = static_cast<char16_t>(data[i] | data[i + 1] << 8);
        if (c == 0) break;
        text += c;
    }
    return text;
}

// The text as bytes when every unit fits one, for glibc's narrow functions.
std::optional<std::string> as_bytes(std::u16string_view text, char16_t below) {
    std::string out;
    for (char16_t c : text) {
        if (c >= below) return std::nullopt;
        out += static_cast<char>(c);
    }
    return out;
}

std::u16string widen(std::string_view bytes) {
    std::u16string out;
    for (char c : bytes) out += static_cast<char16_t>(static_cast<unsigned char>(c));
    return out;
}

const wchar_t *wide(const std::u16string &text) { return reinterpret_cast<const wchar_t *>(text.c_str()); }

std::string shown(std::u16string_view text) { return "\"" + ce::utf16_to_utf8(text) + "\""; }

std::string fields_text(int converted, const unsigned *fields, int count) {
    std::string out = std::to_string(converted) + ":";
    for (int i = 0; i < count; ++i) out += " " + std::to_string(fields[i]);
    return out;
}

void scan(const uint8_t *data, size_t size) {
    const std::u16string text = units_of(data, size);
    const std::optional<std::string> ascii = as_bytes(text, 0x80);

    int number = 0x5A5A5A5A;
    int converted = swscanf(wide(text), L"%d", &number);
    if (ascii) {
        int expected_number = 0x5A5A5A5A;
        int expected = std::sscanf(ascii->c_str(), "%d", &expected_number);
        fuzz::expect_equal("swscanf(" + shown(text) + ", \"%d\")",
                           std::to_string(expected) + ": " + std::to_string(expected_number),
                           std::to_string(converted) + ": " + std::to_string(number));
    } else if (converted < -1 || converted > 1) {
        fuzz::fail("swscanf(" + shown(text) + ", \"%d\")", "-1 to 1", std::to_string(converted));
    }

    unsigned fields[7], expected_fields[7];
    for (int i = 0; i < 7; ++i) fields[i] = expected_fields[i] = 0xA5A5A5A5u;
    converted = swscanf(wide(text), L"%x,%x,%x,%x,%x,%x,%x", &fields[0], &fields[1], &fields[2], &fields[3],
                        &fields[4], &fields[5], &fields[6]);
    if (ascii) {
        int expected = std::sscanf(ascii->c_str(), "%x,%x,%x,%x,%x,%x,%x", &expected_fields[0], &expected_fields[1],
                                   &expected_fields[2], &expected_fields[3], &expected_fields[4],
                                   &expected_fields[5], &expected_fields[6]);
        fuzz::expect_equal("swscanf(" + shown(text) + ", \"%x,...\")", fields_text(expected, expected_fields, 7),
                           fields_text(converted, fields, 7));
    } else if (converted < -1 || converted > 7) {
        fuzz::fail("swscanf(" + shown(text) + ", \"%x,...\")", "-1 to 7", std::to_string(converted));
    }
}

// Checks the window formatter's result: terminated inside the buffer, and the text glibc makes
// (cut to what the buffer holds) when glibc could make it.
void check_window_text(const std::string &what, const wchar_t *buffer, int written,
                       const std::optional<std::string> &expected) {
    if (written < 0 || static_cast<size_t>(written) >= kWindowUnits)
        fuzz::fail(what + " length", "0 to 1023", std::to_string(written));
    const auto *units = reinterpret_cast<const char16_t *>(buffer);
    if (units[written] != 0) fuzz::fail(what + " terminator", "a zero after the text", "none");
    if (!expected) return;
    std::u16string want = widen(expected->substr(0, kWindowUnits - 1));
    std::u16string got(units, static_cast<size_t>(written));
    if (want != got) fuzz::fail(what, shown(want), shown(got));
}

template <class... Args> std::optional<std::string> glibc_format(const char *format, Args... args) {
    std::vector<char> out(64 * 1024);
    int n = std::snprintf(out.data(), out.size(), format, args...);
    if (n < 0) return std::nullopt;
    return std::string(out.data(), std::min<size_t>(static_cast<size_t>(n), out.size() - 1));
}

struct ProgramFormat {
    const wchar_t *wide;
    const char *narrow;
    const char *arguments;  // i: int, u: unsigned, s: string, in order
};

// What the programs format: the delay, the touch range, the loader's messages.
constexpr ProgramFormat kProgramFormats[] = {
    {L"%d", "%d", "i"},
    {L"0x%04x, 0x%04x", "0x%04x, 0x%04x", "uu"},
    {L"Load driver [%s] success.\nBut can not open it to update setting.\nError=%d",
     "Load driver [%s] success.\nBut can not open it to update setting.\nError=%d", "si"},
    {L"Load driver [%s] success!", "Load driver [%s] success!", "s"},
    {L"Unload driver [%s] success!", "Unload driver [%s] success!", "s"},
    {L"Unload driver [%s] failed!", "Unload driver [%s] failed!", "s"},
    {L"Create registry key[%s] failed!", "Create registry key[%s] failed!", "s"},
};

int32_t int_at(const uint8_t *p) { return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24); }

void format_program(const uint8_t *data, size_t size) {
    if (size < 9) return;
    const ProgramFormat &f = kProgramFormats[data[0] % std::size(kProgramFormats)];
    const int32_t a = int_at(data + 1), b = int_at(data + 5);
    const std::u16string text = units_of(data + 9, size - 9);
    const std::optional<std::string> bytes = as_bytes(text, 0x100);

    auto buffer = std::make_unique<wchar_t[]>(kWindowUnits);
    int written = 0;
    std::optional<std::string> expected;
    const std::string args = f.arguments;
    if (args == "i") {
        written = wsprintfW(buffer.get(), f.wide, a);
        expected = glibc_format(f.narrow, a);
    } else if (args == "uu") {
        written = wsprintfW(buffer.get(), f.wide, static_cast<unsigned>(a), static_cast<unsigned>(b));
        expected = glibc_format(f.narrow, static_cast<unsigned>(a), static_cast<unsigned>(b));
    } else if (args == "si") {
        written = wsprintfW(buffer.get(), f.wide, wide(text), a);
        if (bytes) expected = glibc_format(f.narrow, bytes->c_str(), a);
    } else {
        written = wsprintfW(buffer.get(), f.wide, wide(text));
        if (bytes) expected = glibc_format(f.narrow, bytes->c_str());
    }
    check_window_text("wsprintfW(\"" + std::string(f.narrow) + "\")", buffer.get(), written, expected);
}

constexpr int kMaxArguments = 16;

// The format for glibc, with the arguments it takes: '*' takes a small number, a conversion any
// number. nullopt for a format outside what both formatters agree on: %d %i %u %x %X and %% with
// flags, widths and precisions of up to three digits or '*', and h or l (the device's long is 32 bits,
// so l is dropped for glibc).
struct Directives {
    std::string glibc_format;
    std::vector<bool> small;  // per argument: taken by '*'
};

std::optional<Directives> directives(std::string_view f) {
    Directives out;
    auto digits = [&](size_t &i) {
        size_t start = i;
        while (i < f.size() && f[i] >= '0' && f[i] <= '9') out.glibc_format += f[i++];
        return i - start <= 3;
    };
    for (size_t i = 0; i < f.size();) {
        out.glibc_format += f[i];
        if (f[i++] != '%') continue;
        if (i < f.size() && f[i] == '%') {
            out.glibc_format += f[i++];
            continue;
        }
        while (i < f.size() && std::strchr("-+ #0", f[i])) out.glibc_format += f[i++];
        if (i < f.size() && f[i] == '*') {
            out.glibc_format += f[i++];
            out.small.push_back(true);
        } else if (!digits(i)) {
            return std::nullopt;
        }
        if (i < f.size() && f[i] == '.') {
            out.glibc_format += f[i++];
            if (i < f.size() && f[i] == '*') {
                out.glibc_format += f[i++];
                out.small.push_back(true);
            } else if (!digits(i)) {
                return std::nullopt;
            }
        }
        if (i < f.size() && f[i] == 'h') out.glibc_format += f[i++];
        else if (i < f.size() && f[i] == 'l') ++i;
        if (i >= f.size() || !std::strchr("diuxX", f[i])) return std::nullopt;
        out.glibc_format += f[i++];
        out.small.push_back(false);
    }
    if (out.small.size() > kMaxArguments) return std::nullopt;
    return out;
}

void format_any(const uint8_t *data, size_t size) {
    constexpr size_t kArgumentBytes = 4 * kMaxArguments;
    if (size < kArgumentBytes) return;
    std::string_view format(reinterpret_cast<const char *>(data + kArgumentBytes), size - kArgumentBytes);
    format = format.substr(0, format.find('\0'));
    auto parsed = directives(format);
    if (!parsed) return;
    int a[kMaxArguments] = {};
    for (size_t i = 0; i < parsed->small.size(); ++i) {
        a[i] = int_at(data + 4 * i);
        if (parsed->small[i]) a[i] = static_cast<int8_t>(a[i]);
    }
    const std::u16string wide_format = widen(format);
    auto buffer = std::make_unique<wchar_t[]>(kWindowUnits);
    int written = wsprintfW(buffer.get(), wide(wide_format), a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8],
                            a[9], a[10], a[11], a[12], a[13], a[14], a[15]);
    auto expected = glibc_format(parsed->glibc_format.c_str(), a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8],
                                 a[9], a[10], a[11], a[12], a[13], a[14], a[15]);
    check_window_text("wsprintfW(\"" + std::string(format) + "\")", buffer.get(), written, expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    switch (data[0] % 3) {
    case 0: scan(data + 1, size - 1); break;
    case 1: format_program(data + 1, size - 1); break;
    default: format_any(data + 1, size - 1); break;
    }
    return 0;
}
