// The rules of the saving exchange of an int edit (DDX_Text then DDV_MinMaxInt 0..100), the
// placeholders of the framework's messages, and the application's name.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kernel/text.h"
#include "mfc/framework.h"

namespace {

// What a person sees after typing `text` and pressing OK: the value taken, or the message.
struct Saving {
    // Set only when the text is accepted; in that case message is empty.
    std::optional<int> value;
    std::string message;
};

// Parsing comes first, so text that is not an int gets the integer message even when its number is
// also out of range; only a parsed value is checked against 0..100.
Saving save(const char *text) {
    std::optional<int> value = ce::mfc::parse_int_text(ce::utf8_to_utf16(text));
    if (!value) return {std::nullopt, ce::utf16_to_utf8(ce::mfc::not_an_integer_message())};
    if (*value < 0 || *value > 100) return {std::nullopt, ce::utf16_to_utf8(ce::mfc::out_of_range_message(0, 100))};
    return {value, ""};
}

// parse_int_text accepts spaces or tabs around the number, one sign and leading zeros. It rejects
// inner spaces, a lone sign, decimals, hex, full-width digits and values outside int. So
// 2147483648 fails parsing, while 2147483647 parses and then fails the range check.
TEST(DataExchangeTest, SavingAnIntEditText) {
    const std::string integer = "Please enter an integer.";
    const std::string range = "Please enter an integer between 0 and 100.";
    struct Case {
        const char *text;
        std::optional<int> value;
        std::string message;
    } cases[] = {
        {"0", 0, ""},
        {"100", 100, ""},
        {" 12 ", 12, ""},
        {"\t7\t", 7, ""},
        {"+7", 7, ""},
        {"007", 7, ""},
        {"-0", 0, ""},
        {"", std::nullopt, integer},
        {"   ", std::nullopt, integer},
        {"+", std::nullopt, integer},
        {"-", std::nullopt, integer},
        {"1a", std::nullopt, integer},
        {"a1", std::nullopt, integer},
        {"12 3", std::nullopt, integer},
        {"- 3", std::nullopt, integer},
        {"+-3", std::nullopt, integer},
        {"1.5", std::nullopt, integer},
        {"0x10", std::nullopt, integer},
        {"１２", std::nullopt, integer},
        {"4294967296", std::nullopt, integer},
        {"4294967297", std::nullopt, integer},
        {"2147483648", std::nullopt, integer},
        {"-2147483649", std::nullopt, integer},
        {"99999999999999999999", std::nullopt, integer},
        {"-3", std::nullopt, range},
        {"101", std::nullopt, range},
        {"2147483647", std::nullopt, range},
        {"-2147483648", std::nullopt, range},
    };
    for (const Case &c : cases) {
        Saving got = save(c.text);
        EXPECT_EQ(got.value, c.value) << "text \"" << c.text << "\"";
        EXPECT_EQ(got.message, c.message) << "text \"" << c.text << "\"";
    }
}

// -2147483648 is written as -2147483647 - 1 because 2147483648 does not fit in an int literal.
TEST(DataExchangeTest, ParsesTheWholeIntRange) {
    EXPECT_EQ(ce::mfc::parse_int_text(u"2147483647"), 2147483647);
    EXPECT_EQ(ce::mfc::parse_int_text(u" -2147483648 "), -2147483647 - 1);
    EXPECT_EQ(ce::mfc::parse_int_text(u"-3"), -3);
}

// %1 and %2 take the first and second argument in any order; a number with no argument, a lone %
// and %% are left as they are.
TEST(DataExchangeTest, SubstitutesNumberedArguments) {
    const std::u16string args[] = {u"-5", u"20"};
    struct Case {
        std::u16string pattern;
        std::string expected;
    } cases[] = {
        {u"between %1 and %2.", "between -5 and 20."},
        {u"%2..%1", "20..-5"},
        {u"%3 stays, 100% too, %% and %", "%3 stays, 100% too, %% and %"},
        {u"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ce::utf16_to_utf8(ce::mfc::substitute_args(c.pattern, args)), c.expected)
            << ce::utf16_to_utf8(c.pattern);
    // The bounds are filled in as decimal text, including the most negative int.
    EXPECT_EQ(ce::utf16_to_utf8(ce::mfc::out_of_range_message(-2147483647 - 1, 5)),
              "Please enter an integer between -2147483648 and 5.");
}

// app_name_of keeps the last path component and drops only its final extension, whatever its case.
// tool.v2.exe gives tool.v2, a name with no dot is kept whole, and a dot in a folder name does not
// count.
TEST(DataExchangeTest, NamesTheApplicationAfterItsProgramFile) {
    struct Case {
        std::u16string path;
        std::string name;
    } cases[] = {
        {u"\\Windows\\NrvusbLoader.exe", "NrvusbLoader"},
        {u"\\Windows\\NrvSettings.EXE", "NrvSettings"},
        {u"\\Program Files\\a.b\\tool.v2.exe", "tool.v2"},
        {u"mfcprobe.exe", "mfcprobe"},
        {u"\\Windows\\noext", "noext"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ce::utf16_to_utf8(ce::mfc::app_name_of(c.path)), c.name) << ce::utf16_to_utf8(c.path);
}

}  // namespace
