// The Win32 error codes the device answers with, by name: a person reads ERROR_NOT_SUPPORTED (50)
// where a bare 50 says nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "json.h"

namespace ce::cli {

// "ERROR_NOT_SUPPORTED"; empty for a code the platform never returns.
std::string_view error_name(std::uint32_t code);

// "ERROR_NOT_SUPPORTED (50)"; "error 12345" for a code without a name.
std::string error_label(std::uint32_t code);

// For messages: what went wrong where a person needs more than the name, then the name and code:
// "not found: ERROR_FILE_NOT_FOUND (2)", else the label alone.
std::string describe_error(std::uint32_t code);

// {"code": 50, "name": "ERROR_NOT_SUPPORTED"}; name null for a code without one.
Json error_json(std::uint32_t code);

}  // namespace ce::cli
