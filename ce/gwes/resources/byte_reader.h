// Little-endian reads from untrusted bytes: every read is checked against the end, and a failed
// read leaves nothing half-read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace ce::resources {

using Bytes = std::span<const std::uint8_t>;

// The part of `bytes` at [offset, offset + size), or nullopt when it does not lie inside.
inline std::optional<Bytes> slice(Bytes bytes, std::uint64_t offset, std::uint64_t size) {
    if (offset > bytes.size() || size > bytes.size() - offset) return std::nullopt;
    return bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
}

inline std::uint16_t le16(const std::uint8_t *p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t le32(const std::uint8_t *p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t le64(const std::uint8_t *p) {
    return static_cast<std::uint64_t>(le32(p)) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}

inline std::optional<std::uint16_t> read16(Bytes bytes, std::uint64_t offset) {
    auto part = slice(bytes, offset, 2);
    if (!part) return std::nullopt;
    return le16(part->data());
}
inline std::optional<std::uint32_t> read32(Bytes bytes, std::uint64_t offset) {
    auto part = slice(bytes, offset, 4);
    if (!part) return std::nullopt;
    return le32(part->data());
}
inline std::optional<std::uint64_t> read64(Bytes bytes, std::uint64_t offset) {
    auto part = slice(bytes, offset, 8);
    if (!part) return std::nullopt;
    return le64(part->data());
}

// A NUL-terminated UTF-16 string starting at offset, which must end before `end`; `next` is set
// to the offset after its terminator.
inline std::optional<std::u16string> read_wide_z(Bytes bytes, std::uint64_t offset, std::uint64_t end,
                                                 std::uint64_t &next) {
    if (end > bytes.size()) end = bytes.size();
    std::u16string text;
    for (std::uint64_t at = offset; at + 2 <= end; at += 2) {
        const char16_t c = le16(bytes.data() + at);
        if (c == 0) {
            next = at + 2;
            return text;
        }
        text.push_back(c);
    }
    return std::nullopt;
}

inline constexpr std::uint64_t align4(std::uint64_t offset) { return (offset + 3) & ~std::uint64_t{3}; }

}  // namespace ce::resources
