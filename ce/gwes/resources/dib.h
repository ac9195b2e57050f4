// Device-independent bitmaps as bitmap and icon resources hold them: a BITMAPINFOHEADER (or a
// later, longer header), a colour table for 1, 4 and 8 bits per pixel, then uncompressed rows,
// bottom-up for a positive height and top-down for a negative one.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "gwes/gdi/surface.h"
#include "gwes/resources/byte_reader.h"

namespace ce::resources {

// A bitmap resource's pixels; any alpha of 32-bit pixels is dropped. On failure, the reason.
std::variant<gdi::Surface, std::string> decode_bitmap(Bytes dib);

// An icon's picture: rows top first, pixels 0xAARRGGBB. Alpha comes from 32-bit pixels when
// any of them has one, else from the icon's mask (a set mask bit is transparent).
struct IconPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;
};

// An icon image: its header gives twice the height, the colour rows then the 1-bit mask.
std::variant<IconPixels, std::string> decode_icon_image(Bytes dib);

}  // namespace ce::resources
