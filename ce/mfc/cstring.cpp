// CString: UTF-16 text in a vector that always ends with the terminator.
#include <algorithm>

#include "framework.h"
#if defined(_WIN32) && !defined(_WIN32_WCE)
#include <wchar.h>  // the desktop C library's _vsnwprintf and _wcsicmp; the device's windows.h has them
#endif

namespace {

// A null pointer counts as length 0, so every LPCWSTR entry point treats null as the empty string.
int length_of(LPCWSTR psz) {
    return psz ? static_cast<int>(wcslen(psz)) : 0;
}

}  // namespace

// Invariant: m_text holds at least its terminating zero, so GetLength is size minus one and the
// LPCWSTR conversion is a valid C string even when empty.
CString::CString() : m_text(1, 0) {}

CString::CString(const CString &other) : m_text(other.m_text) {}

CString::CString(LPCWSTR psz) : m_text(1, 0) { Assign(psz, length_of(psz)); }

// ('x', 3) fills four units with 'x' and then makes the last one the terminator, giving "xxx"; a
// negative count gives the empty string.
CString::CString(WCHAR ch, int nRepeat) : m_text(std::max(nRepeat, 0) + 1, ch) { m_text.back() = 0; }

// A null pointer gives the empty string whatever nLength says.
CString::CString(LPCWSTR pch, int nLength) : m_text(1, 0) { Assign(pch, pch ? std::max(nLength, 0) : 0); }

CString &CString::operator=(const CString &other) {
    if (this != &other) m_text = other.m_text;
    return *this;
}

CString &CString::operator=(LPCWSTR psz) {
    Assign(psz, length_of(psz));
    return *this;
}

CString &CString::operator=(WCHAR ch) {
    Assign(&ch, 1);
    return *this;
}

CString &CString::operator+=(const CString &other) {
    Append(other, other.GetLength());
    return *this;
}

CString &CString::operator+=(LPCWSTR psz) {
    Append(psz, length_of(psz));
    return *this;
}

CString &CString::operator+=(WCHAR ch) {
    Append(&ch, 1);
    return *this;
}

void CString::Assign(LPCWSTR pch, int nLength) {
    // the source may lie inside this string
    std::vector<WCHAR> text(pch, pch + nLength);
    text.push_back(0);
    // The new text is complete before the swap, and the old storage is freed only when text goes
    // out of scope, after the source has been read.
    m_text.swap(text);
}

void CString::Append(LPCWSTR pch, int nLength) {
    // The tail is copied before m_text changes, because insert may reallocate and invalidate pch
    // when it points into this string, as in s += s.
    std::vector<WCHAR> tail(pch, pch + nLength);
    m_text.pop_back();
    m_text.insert(m_text.end(), tail.begin(), tail.end());
    m_text.push_back(0);
}

int CString::GetLength() const { return static_cast<int>(m_text.size()) - 1; }

BOOL CString::IsEmpty() const { return GetLength() == 0; }

void CString::Empty() { m_text.assign(1, 0); }

// An index outside 0..length-1 gives 0 rather than failing; index == length reads as 0, just like
// the terminator.
WCHAR CString::GetAt(int nIndex) const { return nIndex >= 0 && nIndex < GetLength() ? m_text[nIndex] : 0; }

WCHAR CString::operator[](int nIndex) const { return GetAt(nIndex); }

void CString::SetAt(int nIndex, WCHAR ch) {
    // Writes outside the text are ignored, so the terminator cannot be overwritten this way.
    if (nIndex >= 0 && nIndex < GetLength()) m_text[nIndex] = ch;
}

CString::operator LPCWSTR() const { return m_text.data(); }

int CString::Compare(LPCWSTR psz) const {
    // An ordinal comparison of UTF-16 units that stops at the first zero; the sign of the result
    // gives the order.
    return ce::mfc::wide_view(m_text.data()).compare(ce::mfc::wide_view(psz ? psz : L""));
}

int CString::CompareNoCase(LPCWSTR psz) const {
    return _wcsicmp(m_text.data(), psz ? psz : L"");
}

void CString::Format(LPCWSTR pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    FormatV(pszFormat, args);
    va_end(args);
}

void CString::FormatV(LPCWSTR pszFormat, va_list args) {
    if (!pszFormat) {
        Empty();
        return;
    }
    // the C library's formatter, into a buffer that grows until the text fits with its terminator
    std::vector<WCHAR> buffer(256);
    for (;;) {
        // Each attempt needs its own copy, because the formatter consumes the va_list it is given.
        va_list copy;
        va_copy(copy, args);
        int length = _vsnwprintf(buffer.data(), buffer.size(), pszFormat, copy);
        va_end(copy);
        // Only a length below the buffer size leaves room for the terminator. Sizes go 256, 512
        // and so on up to 1 << 26 units.
        if (length >= 0 && static_cast<size_t>(length) < buffer.size()) {
            Assign(buffer.data(), length);
            return;
        }
        if (buffer.size() >= (1u << 26)) {  // a format that cannot be done: nothing, as on a failed _vsnwprintf
            Empty();
            return;
        }
        buffer.resize(buffer.size() * 2);
    }
}

BOOL CString::LoadString(UINT nID) {
    LPCWSTR resource = NULL;
    // With a buffer size of 0, LoadStringW stores a read-only pointer to the resource's own text
    // and returns its length; that text is not NUL-terminated, so exactly length units are copied.
    int length = ::LoadStringW(AfxGetResourceHandle(), nID, reinterpret_cast<LPWSTR>(&resource), 0);
    // On a missing or empty string, FALSE is returned and the current text is kept.
    if (length <= 0 || !resource) return FALSE;
    Assign(resource, length);
    return TRUE;
}

LPWSTR CString::GetBuffer(int nMinBufLength) {
    // The vector grows to nMinBufLength + 1 zeros so the caller can write that many units plus a
    // terminator; it never shrinks here.
    if (nMinBufLength > GetLength()) m_text.resize(nMinBufLength + 1, 0);
    return m_text.data();
}

LPWSTR CString::GetBuffer() { return m_text.data(); }

void CString::ReleaseBuffer(int nNewLength) {
    int room = static_cast<int>(m_text.size()) - 1;
    // A negative length means the text ends at the first zero: after "abc" is written into a
    // 10-unit buffer, this finds 3 and the string becomes "abc".
    if (nNewLength < 0)
        nNewLength = static_cast<int>(std::find(m_text.begin(), m_text.end() - 1, 0) - m_text.begin());
    // A length beyond the buffer is clamped to its room, so the terminator is written inside the
    // vector.
    nNewLength = std::min(nNewLength, room);
    m_text.resize(nNewLength + 1);
    m_text[nNewLength] = 0;
}

CString operator+(const CString &a, const CString &b) {
    CString sum(a);
    sum += b;
    return sum;
}

CString operator+(const CString &a, LPCWSTR b) {
    CString sum(a);
    sum += b;
    return sum;
}

CString operator+(LPCWSTR a, const CString &b) {
    CString sum(a);
    sum += b;
    return sum;
}

CString operator+(const CString &a, WCHAR b) {
    CString sum(a);
    sum += b;
    return sum;
}

CString operator+(WCHAR a, const CString &b) {
    CString sum(a);
    sum += b;
    return sum;
}

bool operator==(const CString &a, const CString &b) {
    // Compare stops at the first zero, so the length check is what separates texts that hold an
    // embedded zero from their prefix.
    return a.GetLength() == b.GetLength() && a.Compare(b) == 0;
}

bool operator==(const CString &a, LPCWSTR b) { return a.Compare(b) == 0; }

bool operator==(LPCWSTR a, const CString &b) { return b.Compare(a) == 0; }

bool operator!=(const CString &a, const CString &b) { return !(a == b); }

bool operator!=(const CString &a, LPCWSTR b) { return !(a == b); }

bool operator!=(LPCWSTR a, const CString &b) { return !(a == b); }

// Orders by the ordinal Compare, which lets CString serve as the key of an ordered container.
bool operator<(const CString &a, const CString &b) { return a.Compare(b) < 0; }
