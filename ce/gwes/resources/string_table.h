// String tables: resource block n holds strings 16 (n - 1) to 16 n - 1, each a length in
// characters followed by that many UTF-16 characters, without terminator.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "gwes/resources/byte_reader.h"

namespace ce::resources {

// The block (a name of type RT_STRING) that holds string `id`, and the string's place in it.
inline std::uint16_t string_block_of(std::uint32_t id) { return static_cast<std::uint16_t>((id >> 4) + 1); }
inline unsigned string_index_of(std::uint32_t id) { return id & 15u; }

// The characters of string `index` (0 to 15) as bytes inside `block`: empty for an empty string,
// nullopt when the block is too short to hold it.
std::optional<Bytes> string_in_block(Bytes block, unsigned index);

std::u16string utf16_from_bytes(Bytes units);

}  // namespace ce::resources
