// A named section of a program file (64-bit little-endian ELF), read from the file's bytes:
// how tools find a program's embedded resources without running it.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "gwes/resources/byte_reader.h"

namespace ce::resources {

// The section where the build links a program's compiled resources.
inline constexpr std::string_view kResourceSection = ".ce_resources";

// The section's bytes inside `file`; on failure, the reason.
std::variant<Bytes, std::string> elf_section(Bytes file, std::string_view name);

}  // namespace ce::resources
