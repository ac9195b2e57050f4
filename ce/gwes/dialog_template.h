// Dialog templates as the resource compiler writes them, classic and extended, read with every
// length checked against the template's size.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ce::gwes {

// A name that is either an ordinal (a resource id, or a predefined class's atom) or a string.
struct NameOrOrdinal {
    std::optional<uint16_t> ordinal;
    std::u16string text;
    bool empty() const { return !ordinal && text.empty(); }
};

struct DialogItem {
    uint32_t style = 0;
    uint32_t ex_style = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    uint32_t id = 0;
    NameOrOrdinal window_class;  // ordinals 0x80 to 0x85 are the predefined classes
    NameOrOrdinal title;
    std::vector<uint8_t> creation_data;
};

struct DialogTemplate {
    bool extended = false;
    uint32_t style = 0;
    uint32_t ex_style = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    NameOrOrdinal menu;
    NameOrOrdinal window_class;
    std::u16string title;
    bool has_font = false;
    uint16_t point_size = 0;
    uint16_t weight = 0;
    bool italic = false;
    std::u16string typeface;
    std::vector<DialogItem> items;
};

// nullopt when the bytes are not a whole, consistent template.
std::optional<DialogTemplate> parse_dialog_template(std::span<const uint8_t> bytes);

// The class name of a predefined class's atom (0x80 BUTTON ... 0x85 COMBOBOX).
std::u16string predefined_class(uint16_t atom);

}  // namespace ce::gwes
