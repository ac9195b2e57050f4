// The names cedev gives Win32 error codes: every code of the platform's header by its own name, and
// the forms of the messages and the JSON.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

#include "win32_error.h"

namespace ce::cli {
namespace {

// Every ERROR_* the platform defines is named, by the name it is defined with: a code added to
// winerror.h without a name, or a name against the wrong code, shows here.
TEST(Win32Error, EveryCodeOfThePlatformHasItsName) {
    std::ifstream header(WINERROR_H);
    ASSERT_TRUE(header) << "cannot read " << WINERROR_H;
    const std::regex define(R"(^#define (ERROR_\w+) (\d+)\s*$)");
    int defined = 0;
    for (std::string line; std::getline(header, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, define)) continue;
        ++defined;
        const auto code = static_cast<std::uint32_t>(std::stoul(m[2]));
        EXPECT_EQ(error_name(code), m[1].str()) << "code " << code;
    }
    EXPECT_GT(defined, 40) << "the header's defines were not found";
}

TEST(Win32Error, MessagesAndJsonNameTheCode) {
    struct Case {
        std::uint32_t code;
        std::string label, described, json;
    } cases[] = {
        {50, "ERROR_NOT_SUPPORTED (50)", "ERROR_NOT_SUPPORTED (50)", R"({"code":50,"name":"ERROR_NOT_SUPPORTED"})"},
        {2, "ERROR_FILE_NOT_FOUND (2)", "not found: ERROR_FILE_NOT_FOUND (2)", R"({"code":2,"name":"ERROR_FILE_NOT_FOUND"})"},
        {0, "ERROR_SUCCESS (0)", "ERROR_SUCCESS (0)", R"({"code":0,"name":"ERROR_SUCCESS"})"},
        // a code the platform never returns: the number alone, never a made-up name
        {12345, "error 12345", "error 12345", R"({"code":12345,"name":null})"},
        {0xFFFFFFFF, "error 4294967295", "error 4294967295", R"({"code":4294967295,"name":null})"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(error_label(c.code), c.label) << c.code;
        EXPECT_EQ(describe_error(c.code), c.described) << c.code;
        EXPECT_EQ(error_json(c.code).dump(), c.json) << c.code;
    }
}

}  // namespace
}  // namespace ce::cli
