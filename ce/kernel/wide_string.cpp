// The C library's wide string functions on the device's 16-bit wchar_t.
// Defined here so the programs never reach glibc's, which read 32-bit units.
#include <cstddef>

#include "cewchar.h"
#include "text.h"

namespace {

// Units compare unsigned, as wchar_t is on the device.
int unit_difference(wchar_t a, wchar_t b) {
    return static_cast<int>(static_cast<char16_t>(a)) - static_cast<int>(static_cast<char16_t>(b));
}

int folded_difference(wchar_t a, wchar_t b) {
    return static_cast<int>(ce::fold_case(static_cast<char16_t>(a))) -
           static_cast<int>(ce::fold_case(static_cast<char16_t>(b)));
}

// Compares at most n units, stopping after the first terminator either string reaches.
template <typename Difference>
int compare_units(const wchar_t *a, const wchar_t *b, size_t n, Difference difference) {
    for (size_t i = 0; i < n; ++i) {
        int d = difference(a[i], b[i]);
        if (d != 0 || a[i] == 0) return d;
    }
    return 0;
}

constexpr size_t kUnbounded = static_cast<size_t>(-1);

}  // namespace

extern "C" {

size_t wcslen(const wchar_t *s) CE_NOTHROW {
    size_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

int wcscmp(const wchar_t *a, const wchar_t *b) CE_NOTHROW { return compare_units(a, b, kUnbounded, unit_difference); }

int wcsncmp(const wchar_t *a, const wchar_t *b, size_t n) CE_NOTHROW { return compare_units(a, b, n, unit_difference); }

int _wcsicmp(const wchar_t *a, const wchar_t *b) CE_NOTHROW { return compare_units(a, b, kUnbounded, folded_difference); }

int _wcsnicmp(const wchar_t *a, const wchar_t *b, size_t n) CE_NOTHROW {
    return compare_units(a, b, n, folded_difference);
}

wchar_t *wcscpy(wchar_t *dst, const wchar_t *src) CE_NOTHROW {
    size_t i = 0;
    while ((dst[i] = src[i]) != 0) ++i;
    return dst;
}

wchar_t *wcsncpy(wchar_t *dst, const wchar_t *src, size_t n) CE_NOTHROW {
    size_t i = 0;
    for (; i < n && src[i] != 0; ++i) dst[i] = src[i];
    for (; i < n; ++i) dst[i] = 0;
    return dst;
}

wchar_t *wcscat(wchar_t *dst, const wchar_t *src) CE_NOTHROW {
    wcscpy(dst + wcslen(dst), src);
    return dst;
}

wchar_t *wcsncat(wchar_t *dst, const wchar_t *src, size_t n) CE_NOTHROW {
    wchar_t *end = dst + wcslen(dst);
    size_t i = 0;
    for (; i < n && src[i] != 0; ++i) end[i] = src[i];
    end[i] = 0;
    return dst;
}

}  // extern "C"
