/*
 * Small builders for the fields the --json documents share, plus the printer each document ends
 * with.
 */
#include "json.h"

#include <cstdio>

#include <fmt/format.h>

#include "kernel/text.h"

namespace ce::cli {

Json json_document() { return {{"version", kJsonVersion}}; }

Json hex_json(std::uint32_t value) { return fmt::format("0x{:08x}", value); }

Json point_json(int x, int y) { return {{"x", x}, {"y", y}}; }

std::string hex_digits(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) fmt::format_to(std::back_inserter(out), "{:02x}", b);
    return out;
}

Json device_text(std::u16string_view text) { return utf16_to_utf8(text); }

void print_json(const Json &value) {
    // An indent of -1 keeps the whole document on one line; replace puts U+FFFD in place of
    // invalid UTF-8 bytes instead of throwing.
    std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::printf("%s\n", text.c_str());
}

}  // namespace ce::cli
