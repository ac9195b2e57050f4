// A compiled resource script (.res): entries of type, name, language and data, as the resource
// compiler writes them. Parsing checks every length and offset, so a damaged or hostile image is
// refused as a whole and nothing is ever read outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "gwes/resources/byte_reader.h"

namespace ce::resources {

// A resource type or name: an ordinal, or a string (compared without regard to case).
class ResourceName {
public:
    ResourceName() = default;
    static ResourceName ordinal(std::uint16_t id) { return ResourceName(id, {}); }
    static ResourceName string(std::u16string text) { return ResourceName(0, std::move(text)); }

    bool is_ordinal() const { return is_ordinal_; }
    std::uint16_t id() const { return id_; }
    const std::u16string &text() const { return text_; }
    bool operator==(const ResourceName &other) const;
    // "#5" style for ordinals, for messages.
    std::string describe() const;

private:
    ResourceName(std::uint16_t id, std::u16string text) : is_ordinal_(text.empty()), id_(id), text_(std::move(text)) {}
    bool is_ordinal_ = true;
    std::uint16_t id_ = 0;
    std::u16string text_;
};

namespace type {
inline constexpr std::uint16_t bitmap = 2;
inline constexpr std::uint16_t icon = 3;
inline constexpr std::uint16_t dialog = 5;
inline constexpr std::uint16_t string = 6;
inline constexpr std::uint16_t group_icon = 14;
inline constexpr std::uint16_t version = 16;
}  // namespace type

struct ResourceEntry {
    ResourceName type;
    ResourceName name;
    std::uint16_t language = 0;
    std::uint16_t memory_flags = 0;
    std::uint32_t version = 0;
    std::uint32_t characteristics = 0;
    Bytes data;  // inside the image
};

struct ParseError {
    std::size_t offset;  // where the offending entry starts
    std::string reason;
};

enum class LookupFailure { no_type, no_name, no_language };

class ResourceImage;
using ParseResult = std::variant<ResourceImage, ParseError>;

class ResourceImage {
public:
    // The bytes must outlive the image: entries point into them. An empty image has no entries.
    static ParseResult parse(Bytes bytes);

    const std::vector<ResourceEntry> &entries() const { return entries_; }

    // With a language: that language only. Without one: the device's language (Chinese, PRC),
    // then the neutral language, then the first entry of the type and name in the image.
    std::variant<const ResourceEntry *, LookupFailure> find(const ResourceName &type, const ResourceName &name,
                                                            std::optional<std::uint16_t> language = std::nullopt) const;
    // The entry when it belongs to this image.
    bool owns(const ResourceEntry *entry) const;

private:
    std::vector<ResourceEntry> entries_;
};

// The language the device's user interface speaks: Chinese (PRC).
inline constexpr std::uint16_t kDeviceLanguage = 0x0804;

}  // namespace ce::resources
