// Hand-made .res images for the parser's tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ce::resources::test {

using Image = std::vector<std::uint8_t>;

// Writes little-endian, as the .res format stores numbers: 0x1234 becomes 0x34, 0x12; bits above
// the low 16 are dropped.
inline void put16(Image &out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Low half first, so 0x11223344 is written 44 33 22 11.
inline void put32(Image &out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
// Appends zeros up to the next multiple of 4; an aligned image is left as it is.
inline void pad4(Image &out) {
    while (out.size() % 4) out.push_back(0);
}

// A type or name: an ordinal when text is empty.
struct Id {
    std::uint16_t ordinal = 0;
    std::u16string text;
};

// header_size and data_size, when set, are written instead of the computed values, so tests can
// build images whose lengths lie.
struct EntrySpec {
    Id type;
    Id name;
    std::uint16_t language = 0x0804;
    Image data;
    std::optional<std::uint32_t> header_size;  // as written, when not the true one
    std::optional<std::uint32_t> data_size;
};

// An ordinal takes 4 bytes, 0xFFFF then the number; a text takes its UTF-16 units and a 0
// terminator, so "MYTYPE" takes 14 bytes.
inline void put_id(Image &out, const Id &id) {
    if (id.text.empty()) {
        put16(out, 0xFFFF);
        put16(out, id.ordinal);
        return;
    }
    for (char16_t c : id.text) put16(out, c);
    put16(out, 0);
}

inline void append_entry(Image &out, const EntrySpec &spec) {
    Image names;
    put_id(names, spec.type);
    put_id(names, spec.name);
    pad4(names);
    // The two size fields (8), the padded names and 16 fixed bytes: two ordinals give 8 + 8 + 16 =
    // 32.
    const std::uint32_t header = static_cast<std::uint32_t>(8 + names.size() + 16);
    put32(out, spec.data_size.value_or(static_cast<std::uint32_t>(spec.data.size())));
    put32(out, spec.header_size.value_or(header));
    out.insert(out.end(), names.begin(), names.end());
    put32(out, 0);  // data version
    put16(out, 0x1030);
    put16(out, spec.language);
    // These two zero dwords complete the 16 fixed bytes counted in header.
    put32(out, 0);
    put32(out, 0);
    out.insert(out.end(), spec.data.begin(), spec.data.end());
    // Keeps the next entry on a 4-byte boundary: 3 bytes of data are followed by one zero.
    pad4(out);
}

// The compiler's leading empty entry, then the given ones.
inline Image build(const std::vector<EntrySpec> &entries) {
    Image out;
    // Ordinal 0 type and name, language 0, no data: 32 bytes, so the first given entry starts at
    // offset 32.
    append_entry(out, EntrySpec{Id{0, {}}, Id{0, {}}, 0, {}, std::nullopt, std::nullopt});
    for (const EntrySpec &spec : entries) append_entry(out, spec);
    return out;
}

}  // namespace ce::resources::test
