// cedev's --json output: every document is built with nlohmann::json (keys in the order written)
// and printed on one line. Device text is UTF-16; it goes into JSON as UTF-8, a lone surrogate as
// U+FFFD, so that the output is always valid JSON whatever the device's strings hold.
//
// Every command's document has one shape (docs/json.md): an object whose first field is "version",
// the output format's version; points are {"x", "y"}; lists are arrays even of one; handles,
// control codes and flag words are "0x..." strings; Win32 errors {"code", "name"}.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ce::cli {

using Json = nlohmann::ordered_json;

// The version of the --json output's shape, raised when a field changes meaning or goes away.
inline constexpr int kJsonVersion = 1;

// {"version": kJsonVersion}, to which a command adds its fields.
Json json_document();

// "0x0001000a": a handle, control code or flag word, always eight lowercase digits.
Json hex_json(std::uint32_t value);

// {"x": x, "y": y}
Json point_json(int x, int y);

// Bytes as lowercase hex digits, two to a byte, nothing between them.
std::string hex_digits(std::span<const std::uint8_t> bytes);

// A device string as a JSON string.
Json device_text(std::u16string_view text);

// value on one line of stdout; bytes of host text that are not UTF-8 become U+FFFD.
void print_json(const Json &value);

}  // namespace ce::cli
