// cedev's --json output: every document is built with nlohmann::json (keys in the order written)
// and printed on one line. Device text is UTF-16; it goes into JSON as UTF-8, a lone surrogate as
// U+FFFD, so that the output is always valid JSON whatever the device's strings hold.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace ce::cli {

using Json = nlohmann::ordered_json;

// A device string as a JSON string.
Json device_text(std::u16string_view text);

// value on one line of stdout; bytes of host text that are not UTF-8 become U+FFFD.
void print_json(const Json &value);

}  // namespace ce::cli
