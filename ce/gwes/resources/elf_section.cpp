/*
 * Finds a section by name in a 64-bit little-endian ELF file held in memory and returns its bytes
 * as a view into that buffer. It reads the file header for the section table's offset, entry size,
 * count and the index of the section-name table. It then resolves the extended count and index
 * kept in section 0, and walks the section headers comparing each nul-terminated name in the name
 * table. Every offset and length goes through slice, so a table or section that runs past the
 * buffer yields a reason instead of a read.
 */
#include "gwes/resources/elf_section.h"

#include <algorithm>
#include <iterator>

namespace ce::resources {

namespace {

constexpr std::uint64_t kSectionHeaderSize = 64;
constexpr std::uint32_t kNoBits = 8;  // a section that takes no room in the file
constexpr std::uint16_t kExtendedIndex = 0xFFFF;

struct Section {
    std::uint32_t name;
    std::uint32_t type;
    std::uint64_t offset;
    std::uint64_t size;
    std::uint32_t link;
};

// Reads entry `index` of a raw section-header table in the ELF64 layout: name offset at 0, type at
// 4, file offset at 24, size at 32, link at 40. It is null when the entry runs past `headers`.
std::optional<Section> section_at(Bytes headers, std::uint64_t index) {
    auto header = slice(headers, index * kSectionHeaderSize, kSectionHeaderSize);
    if (!header) return std::nullopt;
    const std::uint8_t *p = header->data();
    return Section{le32(p), le32(p + 4), le64(p + 24), le64(p + 32), le32(p + 40)};
}

}  // namespace

std::variant<Bytes, std::string> elf_section(Bytes file, std::string_view name) {
    static constexpr std::uint8_t kMagic[] = {0x7F, 'E', 'L', 'F'};
    auto ident = slice(file, 0, 64);
    if (!ident || !std::equal(std::begin(kMagic), std::end(kMagic), ident->begin())) return std::string("not an ELF file");
    // Byte 4 is the class (2 for 64-bit) and byte 5 the data encoding (1 for little-endian).
    if ((*ident)[4] != 2 || (*ident)[5] != 1) return std::string("not a 64-bit little-endian ELF file");
    const std::uint64_t table_at = le64(ident->data() + 0x28);
    const std::uint16_t entry_size = le16(ident->data() + 0x3A);
    std::uint64_t count = le16(ident->data() + 0x3C);
    std::uint64_t names_index = le16(ident->data() + 0x3E);
    if (table_at == 0) return std::string("the file has no section table");
    if (entry_size != kSectionHeaderSize) return std::string("section headers of an unknown size");

    // Counts too large for the file header are kept in section 0.
    auto first_headers = slice(file, table_at, kSectionHeaderSize);
    if (!first_headers) return std::string("section table runs past the end");
    auto first = section_at(*first_headers, 0);
    if (count == 0) count = first->size;
    if (names_index == kExtendedIndex) names_index = first->link;
    // Bounding the count by what the file could hold keeps count * 64 from overflowing before
    // slice checks it.
    if (count > file.size() / kSectionHeaderSize) return std::string("section table runs past the end");
    auto headers = slice(file, table_at, count * kSectionHeaderSize);
    if (!headers) return std::string("section table runs past the end");

    auto names_section = section_at(*headers, names_index);
    if (!names_section) return std::string("section names are missing");
    auto names = slice(file, names_section->offset, names_section->size);
    if (!names || names_section->type == kNoBits) return std::string("section names run past the end");

    for (std::uint64_t i = 0; i < count; ++i) {
        const Section section = *section_at(*headers, i);
        // The name runs from its offset to the end of the name table. std::min keeps the length
        // from wrapping when the offset lies beyond the table, so slice refuses it and that entry
        // is skipped.
        auto rest = slice(*names, section.name, names->size() - std::min<std::uint64_t>(section.name, names->size()));
        if (!rest) continue;
        const std::string_view text(reinterpret_cast<const char *>(rest->data()), rest->size());
        const auto nul = text.find('\0');
        // A name with no terminating nul inside the table is skipped, and the first matching
        // section wins.
        if (nul == std::string_view::npos || text.substr(0, nul) != name) continue;
        if (section.type == kNoBits) return std::string("section ") + std::string(name) + " holds no bytes in the file";
        auto bytes = slice(file, section.offset, section.size);
        if (!bytes) return std::string("section ") + std::string(name) + " runs past the end";
        return *bytes;
    }
    return std::string("no section ") + std::string(name);
}

}  // namespace ce::resources
