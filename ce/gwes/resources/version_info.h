// Version resources (VS_VERSIONINFO): the fixed file information with the file and product
// versions, and the StringFileInfo texts (FileVersion, CompanyName, ...) in their tables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "gwes/resources/byte_reader.h"

namespace ce::resources {

struct FixedFileInfo {
    std::uint32_t file_version_ms = 0, file_version_ls = 0;
    std::uint32_t product_version_ms = 0, product_version_ls = 0;
    std::uint32_t flags_mask = 0, flags = 0;
    std::uint32_t os = 0, type = 0, subtype = 0;
};

struct VersionStringTable {
    std::u16string key;  // language and code page in hex, such as "080404b0"
    std::vector<std::pair<std::u16string, std::u16string>> strings;  // in the resource's order
};

struct VersionInfo {
    std::optional<FixedFileInfo> fixed;
    std::vector<VersionStringTable> tables;
    std::vector<std::uint32_t> translations;  // language in the low word, code page in the high word
};

// On failure, the reason.
std::variant<VersionInfo, std::string> parse_version_info(Bytes data);

// "1.0.0.1" from a version's two words.
std::string version_text(std::uint32_t ms, std::uint32_t ls);

}  // namespace ce::resources
