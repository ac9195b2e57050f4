// What a fuzz target does when a property fails: say what was expected and what came back, then
// abort so that libFuzzer keeps the input as a crash. The message goes where sanitizer reports go,
// which stays open when a run closes the target's own stderr (-close_fd_mask=2).
#pragma once

#include <sanitizer/common_interface_defs.h>

#include <cstdlib>
#include <string>

namespace fuzz {

[[noreturn]] inline void fail(const std::string &what, const std::string &expected, const std::string &got) {
    std::string message = what + "\n  expected: " + expected + "\n  got:      " + got;
    __sanitizer_report_error_summary(message.c_str());
    std::abort();
}

inline void expect_equal(const std::string &what, const std::string &expected, const std::string &got) {
    if (expected != got) fail(what, expected, got);
}

}  // namespace fuzz
