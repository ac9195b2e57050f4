// printf-style formatting into UTF-16 text, as the device's C library and window system do it.
#pragma once

#include <cstdarg>
#include <string>

namespace ce {

// Conversions %d %i %u %x %X %c %s %%, with the flags - + space # 0, a width and a precision (either may
// be *), and the lengths h (short; with c and s a narrow char and a UTF-8 string) and l (32 bits, as long
// is on the device). %s takes a UTF-16 string and prints "(null)" for NULL. An unknown conversion is
// copied as written. `args` is left for the caller to end.
std::u16string format_wide(const char16_t *format, va_list args);

}  // namespace ce
