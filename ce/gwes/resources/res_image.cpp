/*
 * Parses a compiled .res image into a list of entries and looks entries up by type, name and
 * language. parse walks the image entry by entry: each has its data size and header size, then the
 * type and name fields, a fixed 16-byte tail and the data, and each entry starts on a 4-byte
 * boundary. Each length is checked against the image before any read, and an entry repeating a
 * type, name and language is refused. Entries hold views into the bytes rather than copies. find
 * and owns work on the parsed list only.
 */
#include "gwes/resources/res_image.h"

#include <functional>
#include <set>

#include "kernel/text.h"

namespace ce::resources {

bool ResourceName::operator==(const ResourceName &other) const {
    if (is_ordinal_ != other.is_ordinal_) return false;
    return is_ordinal_ ? id_ == other.id_ : equal_nocase(text_, other.text_);
}

std::string ResourceName::describe() const {
    // appended, not "#" + std::to_string(id_): GCC 12 at -O3 warns about that falsely (-Wrestrict)
    std::string text = is_ordinal_ ? "#" : "\"";
    text += is_ordinal_ ? std::to_string(id_) : utf16_to_utf8(text_) + "\"";
    return text;
}

namespace {

// Fixed header fields after the type and name: data version, memory flags, language, version,
// characteristics.
constexpr std::uint64_t kHeaderTail = 16;
constexpr std::uint64_t kHeaderPrefix = 8;  // data size, header size

// A type or name field ending before `end`: 0xFFFF and an ordinal, or a terminated string.
std::optional<ResourceName> read_name(Bytes bytes, std::uint64_t offset, std::uint64_t end, std::uint64_t &next) {
    auto first = read16(bytes, offset);
    // The two bytes of the first unit must end at or before `end`, not merely inside the image.
    if (!first || offset + 2 > end) return std::nullopt;
    if (*first == 0xFFFF) {
        if (offset + 4 > end) return std::nullopt;
        next = offset + 4;
        return ResourceName::ordinal(*read16(bytes, offset + 2));
    }
    auto text = read_wide_z(bytes, offset, end, next);
    // An empty string is refused: the ResourceName constructor marks an empty text as an ordinal,
    // so it would turn into ordinal 0.
    if (!text || text->empty()) return std::nullopt;
    return ResourceName::string(std::move(*text));
}

// Type, name and language as one text, names folded, for spotting an entry given twice.
std::u16string identity(const ResourceEntry &entry) {
    // Ordinals are marked '#' and strings '$', so ordinal 65 and the one-character name "A" never
    // collide. Each part ends with a nul, and folding makes names that differ only in case equal.
    std::u16string key;
    for (const ResourceName *part : {&entry.type, &entry.name}) {
        if (part->is_ordinal()) {
            key += u'#';
            key += static_cast<char16_t>(part->id());
        } else {
            key += u'$';
            for (char16_t c : part->text()) key += fold_case(c);
        }
        key += u'\0';
    }
    key += static_cast<char16_t>(entry.language);
    return key;
}

}  // namespace

ParseResult ResourceImage::parse(Bytes bytes) {
    ResourceImage image;
    std::set<std::u16string> seen;
    std::uint64_t at = 0;
    while (at < bytes.size()) {
        auto fail = [at](std::string reason) { return ParseError{static_cast<std::size_t>(at), std::move(reason)}; };
        auto data_size = read32(bytes, at);
        auto header_size = read32(bytes, at + 4);
        if (!data_size || !header_size) return fail("entry header cut short");
        // The smallest header is 32 bytes: 8 for the two sizes, 4 each for an ordinal type and
        // name, and the 16-byte tail.
        if (*header_size < kHeaderPrefix + 8 + kHeaderTail || *header_size % 4 != 0)
            return fail("header size " + std::to_string(*header_size) + " is impossible");
        const std::uint64_t header_end = at + *header_size;
        if (header_end > bytes.size()) return fail("header runs past the end of the image");
        const std::uint64_t data_end = header_end + *data_size;
        if (data_end > bytes.size()) return fail("data of " + std::to_string(*data_size) + " bytes runs past the end");

        std::uint64_t next = 0;
        // Type and name must fit between the two size fields and the fixed tail; for two ordinals
        // in an entry at offset 0 they end at 16, and the header size is 32.
        const std::uint64_t names_end = header_end - kHeaderTail;
        auto type = read_name(bytes, at + kHeaderPrefix, names_end, next);
        if (!type) return fail("type does not fit its header");
        auto name = read_name(bytes, next, names_end, next);
        if (!name) return fail("name does not fit its header");
        // Names are padded to a 4-byte boundary before the tail; any other gap or overlap means
        // the header size does not match.
        if (align4(next) != names_end) return fail("header size does not match its type and name");

        ResourceEntry entry;
        entry.type = std::move(*type);
        entry.name = std::move(*name);
        // These reads go unchecked because names_end + 16 is header_end, already known to lie
        // inside the image. Offset 0 of the tail, the data version, is not kept.
        entry.memory_flags = *read16(bytes, names_end + 4);
        entry.language = *read16(bytes, names_end + 6);
        entry.version = *read32(bytes, names_end + 8);
        entry.characteristics = *read32(bytes, names_end + 12);
        entry.data = *slice(bytes, header_end, *data_size);

        // The compiler's leading empty entry has type 0.
        const bool placeholder = entry.type.is_ordinal() && entry.type.id() == 0;
        if (!placeholder) {
            // The placeholder is neither stored nor recorded, so only real entries can clash.
            if (!seen.insert(identity(entry)).second)
                return fail("resource " + entry.type.describe() + "/" + entry.name.describe() + " appears twice");
            image.entries_.push_back(std::move(entry));
        }
        // An entry at 0 with a 32-byte header and 10 bytes of data ends at 42, so the next starts
        // at 44.
        at = align4(data_end);
    }
    return image;
}

std::variant<const ResourceEntry *, LookupFailure> ResourceImage::find(const ResourceName &type,
                                                                       const ResourceName &name,
                                                                       std::optional<std::uint16_t> language) const {
    // Without a language, an entry in kDeviceLanguage returns at once; otherwise the first neutral
    // (language 0) entry wins, else the first entry with the type and name. With a language only
    // an exact match counts, and a name found only in other languages gives no_language.
    bool type_seen = false;
    const ResourceEntry *first = nullptr;
    const ResourceEntry *neutral = nullptr;
    for (const ResourceEntry &entry : entries_) {
        if (!(entry.type == type)) continue;
        type_seen = true;
        if (!(entry.name == name)) continue;
        if (language) {
            if (entry.language == *language) return &entry;
            if (!first) first = &entry;
            continue;
        }
        if (entry.language == kDeviceLanguage) return &entry;
        if (entry.language == 0 && !neutral) neutral = &entry;
        if (!first) first = &entry;
    }
    if (language) {
        if (first) return LookupFailure::no_language;
    } else if (neutral || first) {
        return neutral ? neutral : first;
    }
    // A failure tells a missing type apart from a type that lacks this name.
    return type_seen ? LookupFailure::no_name : LookupFailure::no_type;
}

bool ResourceImage::owns(const ResourceEntry *entry) const {
    if (entries_.empty() || !entry) return false;
    const ResourceEntry *begin = entries_.data();
    const ResourceEntry *end = begin + entries_.size();
    // std::less and std::less_equal give a total order over any pointers, so comparing a pointer
    // from elsewhere is defined; only addresses inside entries_ pass.
    return std::less_equal<const ResourceEntry *>()(begin, entry) && std::less<const ResourceEntry *>()(entry, end);
}

}  // namespace ce::resources
