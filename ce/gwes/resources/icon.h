// Icons: the group resource that lists a picture's sizes, and the handles LoadIconW gives out.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "gwes/resources/byte_reader.h"
#include "gwes/resources/dib.h"
#include "windef.h"

namespace ce::resources {

// One line of an icon group: an image of type RT_ICON named by `id`.
struct IconGroupEntry {
    int width = 0;
    int height = 0;
    unsigned bits = 0;
    std::uint32_t bytes = 0;
    std::uint16_t id = 0;
};

std::variant<std::vector<IconGroupEntry>, std::string> parse_icon_group(Bytes data);

// The image to show at size x size pixels: the nearest size, and of those the most bits per pixel.
std::optional<IconGroupEntry> best_icon(const std::vector<IconGroupEntry> &group, int size);

// A new icon handle for the pixels; it lives until destroy_icon.
HICON make_icon(IconPixels pixels);
// The pixels of an icon, to draw it; null for an unknown handle.
std::shared_ptr<const IconPixels> icon_pixels(HICON icon);
bool destroy_icon(HICON icon);

}  // namespace ce::resources
