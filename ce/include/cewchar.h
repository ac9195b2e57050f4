/* The C library's wide-character functions, for UTF-16 wchar_t.
   The prototypes match the C library's own so that both headers may meet in
   one translation unit; the implementations are ce/kernel's. %s in the
   formatting functions takes a wide string, as on the device; %hs a narrow one. */
#ifndef CE_CEWCHAR_H
#define CE_CEWCHAR_H

/* A resource script sees none of this: winres.h gives it the constants it needs. */
#ifndef RC_INVOKED

#include <stddef.h>
#include <stdarg.h>
#include "windef.h"

#ifdef __cplusplus
extern "C" {
#endif

size_t wcslen(const wchar_t *s) CE_NOTHROW;
int wcscmp(const wchar_t *a, const wchar_t *b) CE_NOTHROW;
int wcsncmp(const wchar_t *a, const wchar_t *b, size_t n) CE_NOTHROW;
int _wcsicmp(const wchar_t *a, const wchar_t *b) CE_NOTHROW;
int _wcsnicmp(const wchar_t *a, const wchar_t *b, size_t n) CE_NOTHROW;
wchar_t *wcscpy(wchar_t *dst, const wchar_t *src) CE_NOTHROW;
wchar_t *wcsncpy(wchar_t *dst, const wchar_t *src, size_t n) CE_NOTHROW;
wchar_t *wcscat(wchar_t *dst, const wchar_t *src) CE_NOTHROW;
wchar_t *wcsncat(wchar_t *dst, const wchar_t *src, size_t n) CE_NOTHROW;

int swprintf(wchar_t *buf, size_t count, const wchar_t *format, ...) CE_NOTHROW;
/* As Microsoft's C library: at most count characters; -1 when the text did not fit, and the
   terminator only when there was room for it. */
int _vsnwprintf(wchar_t *buf, size_t count, const wchar_t *format, va_list args) CE_NOTHROW;
int _snwprintf(wchar_t *buf, size_t count, const wchar_t *format, ...) CE_NOTHROW;
int swscanf(const wchar_t *input, const wchar_t *format, ...) CE_NOTHROW;
int vswscanf(const wchar_t *input, const wchar_t *format, va_list args) CE_NOTHROW;

/* The window system's formatter: at most 1024 characters with the terminator. */
int wsprintfW(LPWSTR buf, LPCWSTR format, ...);
int wvsprintfW(LPWSTR buf, LPCWSTR format, va_list args);
#define wsprintf wsprintfW
#define wvsprintf wvsprintfW

#ifdef __cplusplus
}
#endif

#endif /* RC_INVOKED */

#endif
