#include "json.h"

#include <fmt/format.h>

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

}  // namespace ce::cli
