/*
 * Parses a version resource as a tree of blocks. Each block has a 6-byte header (total length,
 * value length, kind), a NUL-terminated UTF-16 key, a value at the next 4-byte boundary, and child
 * blocks. read_block builds the tree recursively and checks each block against its parent's end.
 * parse_version_info then checks the root key, decodes the fixed information from the root value,
 * and collects the StringFileInfo tables and VarFileInfo translations. Any failure comes back as a
 * text reason in place of a VersionInfo.
 */
#include "gwes/resources/version_info.h"

#include <algorithm>

#include "gwes/resources/string_table.h"

namespace ce::resources {

namespace {

constexpr std::uint32_t kFixedSignature = 0xFEEF04BD;
constexpr std::uint64_t kFixedSize = 52;
// The root is depth 0 and depth 9 is refused, so at most nine levels of blocks are read; this
// bounds the recursion on crafted data.
constexpr int kMaxDepth = 8;

// One block: a key, a value (binary, or text with its length in characters) and child blocks.
struct Block {
    std::u16string key;
    bool text = false;
    Bytes value;
    std::vector<Block> children;
};

// The block at `at`, which must end by `end`; offsets count from the start of the resource.
std::variant<Block, std::string> read_block(Bytes data, std::uint64_t at, std::uint64_t end, int depth) {
    if (depth > kMaxDepth) return std::string("blocks nested too deep");
    auto length = read16(data, at);
    auto value_length = read16(data, at + 2);
    auto kind = read16(data, at + 4);
    if (!length || !value_length || !kind) return std::string("block header cut short");
    const std::uint64_t block_end = at + *length;
    // A length under 6 could not hold the header. A block running past `end` is refused; `end` is
    // the parent's end, or the data's size for the root.
    if (*length < 6 || block_end > end) return std::string("block length " + std::to_string(*length) + " does not fit");
    if (*kind > 1) return std::string("block of unknown type " + std::to_string(*kind));
    Block block;
    block.text = *kind == 1;
    std::uint64_t next = 0;
    auto key = read_wide_z(data, at + 6, block_end, next);
    if (!key) return std::string("block key is not terminated inside its block");
    block.key = std::move(*key);
    const std::uint64_t value_at = align4(next);
    // For a text block value_length counts UTF-16 characters, so 5 means 10 bytes; for a binary
    // block it counts bytes.
    const std::uint64_t value_bytes = block.text ? std::uint64_t{*value_length} * 2 : *value_length;
    // When the key runs to the block's end, the aligned value start can pass it. That is accepted
    // only for an empty value, and such a block gets no children.
    if (value_at > block_end) {
        if (value_bytes != 0) return std::string("block value does not fit");
        return block;
    }
    // Text values are cut at their block's end: compilers differ on whether the length counts the terminator.
    auto value = slice(data, value_at, std::min(value_bytes, block_end - value_at));
    // A binary value must be whole; only text was allowed to be clipped above.
    if (!value || (!block.text && value->size() != value_bytes)) return std::string("block value does not fit");
    block.value = *value;
    // Children follow the bytes actually taken for the value, rounded up: a value at offset 40 of
    // 10 bytes puts the first child at 52.
    for (std::uint64_t child = align4(value_at + value->size()); child < block_end;) {
        auto read = read_block(data, child, block_end, depth + 1);
        if (auto *error = std::get_if<std::string>(&read)) return std::move(*error);
        // The recursive call already read this header, so the length is present; the next sibling
        // starts at this child's end rounded up to 4.
        const std::uint64_t child_length = *read16(data, child);
        block.children.push_back(std::move(std::get<Block>(read)));
        child = align4(child + child_length);
    }
    return block;
}

// A text value may or may not carry its terminator; the text stops at the first NUL either way.
std::u16string text_value(Bytes value) {
    std::u16string text = utf16_from_bytes(value);
    const auto nul = text.find(u'\0');
    if (nul != std::u16string::npos) text.resize(nul);
    return text;
}

}  // namespace

std::variant<VersionInfo, std::string> parse_version_info(Bytes data) {
    auto read = read_block(data, 0, data.size(), 0);
    if (auto *error = std::get_if<std::string>(&read)) return std::move(*error);
    const Block &root = std::get<Block>(read);
    if (root.key != u"VS_VERSION_INFO") return std::string("not a version resource");

    VersionInfo info;
    if (!root.value.empty()) {
        // The root value must start with the signature and hold 52 bytes; the highest word read,
        // word(10), covers bytes 40 to 43.
        if (root.value.size() < kFixedSize || le32(root.value.data()) != kFixedSignature)
            return std::string("fixed file information is damaged");
        auto word = [&](int i) { return le32(root.value.data() + 4 * i); };
        info.fixed = FixedFileInfo{word(2), word(3), word(4), word(5), word(6), word(7), word(8), word(9), word(10)};
    }
    for (const Block &child : root.children) {
        if (child.key == u"StringFileInfo") {
            for (const Block &table : child.children) {
                VersionStringTable strings{table.key, {}};
                for (const Block &entry : table.children) strings.strings.emplace_back(entry.key, text_value(entry.value));
                info.tables.push_back(std::move(strings));
            }
        } else if (child.key == u"VarFileInfo") {
            for (const Block &var : child.children) {
                if (var.key != u"Translation") continue;
                // Each 4-byte entry becomes one word, language low and code page high; a trailing
                // part shorter than 4 bytes is ignored.
                for (std::size_t i = 0; i + 4 <= var.value.size(); i += 4) {
                    info.translations.push_back(le16(var.value.data() + i) |
                                                (std::uint32_t{le16(var.value.data() + i + 2)} << 16));
                }
            }
        }
    }
    return info;
}

std::string version_text(std::uint32_t ms, std::uint32_t ls) {
    return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xFFFF) + "." + std::to_string(ls >> 16) + "." +
           std::to_string(ls & 0xFFFF);
}

}  // namespace ce::resources
