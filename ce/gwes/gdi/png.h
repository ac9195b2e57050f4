// Pictures as PNG files, for host tools (cedev's shots, the demo's pictures): programs of the
// device never read or write them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "gwes/gdi/surface.h"

namespace ce::gdi {

// 8-bit RGB, no alpha. False with a one-line reason when the file cannot be written.
bool write_png(const Surface &surface, const std::filesystem::path &file, std::string *error);
// Any PNG that libpng reads, as opaque 32-bit pixels; nullopt when it cannot be read.
std::optional<Surface> read_png(const std::filesystem::path &file, std::string *error = nullptr);

}  // namespace ce::gdi
