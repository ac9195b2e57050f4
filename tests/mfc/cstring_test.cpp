// CString: construction, assignment, concatenation, comparison, buffers, Format and LoadString.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "afxwin.h"
#include "kernel/text.h"

namespace {

// Compares CString contents as UTF-8 std::string so that gtest prints readable text on failure.
std::string utf8(const CString &text) { return ce::utf16_to_utf8(ce::wide_view(text)); }

TEST(CStringTest, BuildsAndComparesText) {
    CString empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(utf8(empty), "");

    CString name(L"Nrvusb");
    CString copy = name;
    copy += L"Loader";
    EXPECT_EQ(utf8(name), "Nrvusb") << "a copy shares nothing with its source";
    EXPECT_EQ(utf8(copy), "NrvusbLoader");
    EXPECT_EQ(copy.GetLength(), 12);

    // Evaluated left to right: the literal plus a CString gives a CString, and each further +
    // appends a literal, a single wide character, or CString(L'x', 3), which repeats the character
    // three times.
    CString sum = L"[" + name + L'/' + CString(L'x', 3) + L"]";
    EXPECT_EQ(utf8(sum), "[Nrvusb/xxx]");

    sum = sum;
    EXPECT_EQ(utf8(sum), "[Nrvusb/xxx]") << "assignment to itself keeps the text";
    // Source and destination are the same object, so the append must read the 12 characters as
    // they were before it, giving 24.
    sum += sum;
    EXPECT_EQ(utf8(sum), "[Nrvusb/xxx][Nrvusb/xxx]") << "appending itself";

    EXPECT_TRUE(name == L"Nrvusb");
    EXPECT_TRUE(L"Nrvusb" == name);
    EXPECT_TRUE(name != copy);
    EXPECT_FALSE(name == CString(L"nrvusb"));
    EXPECT_EQ(name.CompareNoCase(L"NRVUSB"), 0);
    EXPECT_LT(name.Compare(L"Nrvusc"), 0);

    CString chinese(L"请先安装驱动程序");
    // GetLength counts UTF-16 units; each of these characters is one unit, while the UTF-8 form is
    // three bytes per character.
    EXPECT_EQ(chinese.GetLength(), 8);
    EXPECT_EQ(utf8(chinese), "请先安装驱动程序");

    copy.Empty();
    EXPECT_TRUE(copy.IsEmpty());
    // After Empty, the cast still gives a terminated string that can be read, not a null pointer.
    EXPECT_EQ(static_cast<LPCWSTR>(copy)[0], L'\0');
}

TEST(CStringTest, BufferTakesTextWrittenIntoIt) {
    CString text(L"abc");
    // GetBuffer(10) gives room for at least 10 characters while keeping the current text; the
    // length is set only by ReleaseBuffer.
    LPWSTR buffer = text.GetBuffer(10);
    EXPECT_EQ(std::u16string_view(reinterpret_cast<const char16_t *>(buffer), 3), u"abc") << "the buffer keeps the text";
    buffer[3] = L'd';
    buffer[4] = L'e';
    buffer[5] = 0;
    // With no argument, ReleaseBuffer takes the length from the first terminator, here at index 5.
    text.ReleaseBuffer();
    EXPECT_EQ(utf8(text), "abcde");
    EXPECT_EQ(text.GetLength(), 5);

    text.GetBuffer(4);
    text.ReleaseBuffer(2);
    EXPECT_EQ(utf8(text), "ab") << "ReleaseBuffer with a length cuts there";
}

struct FormatCase {
    const char *name;
    std::function<void(CString &)> format;
    std::string expected;
};

TEST(CStringTest, FormatsTheProgramsConversions) {
    // %04X pads to four digits but never truncates, so 0x12345 keeps all five; the last case makes
    // a result 2000 characters long.
    const FormatCase cases[] = {
        {"%d negative", [](CString &s) { s.Format(L"%d", -42); }, "-42"},
        {"%d extremes", [](CString &s) { s.Format(L"%d %d", 2147483647, -2147483647 - 1); }, "2147483647 -2147483648"},
        {"%u", [](CString &s) { s.Format(L"%u", 4294967295u); }, "4294967295"},
        {"%x %X", [](CString &s) { s.Format(L"%x %X", 0xBEEFu, 0xBEEFu); }, "beef BEEF"},
        {"%04X", [](CString &s) { s.Format(L"%04X,%04X", 0x1Fu, 0x12345u); }, "001F,12345"},
        {"%s wide", [](CString &s) { s.Format(L"<%s>", L"驱动"); }, "<驱动>"},
        {"%c", [](CString &s) { s.Format(L"%c%c", L'A', L'中'); }, "A中"},
        {"%%", [](CString &s) { s.Format(L"100%%"); }, "100%"},
        {"mixed", [](CString &s) { s.Format(L"%d: %s (%d%%)", 3, L"x", 50); }, "3: x (50%)"},
        {"long text", [](CString &s) { s.Format(L"%s", static_cast<LPCWSTR>(CString(L'z', 2000))); }, std::string(2000, 'z')},
    };
    for (const FormatCase &c : cases) {
        // Each case starts from non-empty text, so a match also shows that Format replaces the
        // text rather than appending to it.
        CString text(L"previous");
        c.format(text);
        EXPECT_EQ(utf8(text), c.expected) << c.name;
    }
}

// String 100 is the program's own string; AFX_IDP_PARSE_INT is the prompt used when integer
// parsing fails.
TEST(CStringTest, LoadsFromTheProgramsStringTable) {
    CString text(L"unchanged");
    EXPECT_TRUE(text.LoadString(100));
    EXPECT_EQ(utf8(text), "Loaded text");
    EXPECT_TRUE(text.LoadString(AFX_IDP_PARSE_INT));
    EXPECT_EQ(utf8(text), "Please enter an integer.");
    EXPECT_FALSE(text.LoadString(101)) << "no string 101";
    EXPECT_EQ(utf8(text), "Please enter an integer.") << "a missing string leaves the text";
}

}  // namespace
