// Conversions between the device's UTF-16 text and the host's UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "windef.h"

namespace ce {

// Invalid UTF-8 sequences and lone surrogates become U+FFFD.
std::u16string utf8_to_utf16(std::string_view utf8);
std::string utf16_to_utf8(std::u16string_view utf16);

// True when the text is well-formed UTF-16 (no lone surrogates).
bool is_valid_utf16(std::u16string_view text);

// A NUL-terminated wide string of the programs seen as UTF-16; nullptr gives an empty view.
inline std::u16string_view wide_view(const WCHAR *text) {
    static_assert(sizeof(WCHAR) == sizeof(char16_t), "built without -fshort-wchar");
    if (!text) return {};
    return std::u16string_view(reinterpret_cast<const char16_t *>(text));
}

inline const WCHAR *wide_ptr(const std::u16string &text) { return reinterpret_cast<const WCHAR *>(text.c_str()); }

// Case folding used for key, value, class and file names: ASCII and Latin-1 letters fold.
char16_t fold_case(char16_t c);
bool equal_nocase(std::u16string_view a, std::u16string_view b);
int compare_nocase(std::u16string_view a, std::u16string_view b);

}  // namespace ce
