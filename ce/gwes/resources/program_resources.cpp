/*
 * Parses, once and lazily, the resource image the build links into the program between two weak
 * symbols, and keeps it for the life of the process. Because the bytes are part of the program,
 * the image's entries may point into them for as long as it lives.
 */
#include "gwes/resources/program_resources.h"

#include <cstdio>

// Defined by the assembly that ce_add_resources generates; absent (null) in a program without resources.
extern "C" {
extern const std::uint8_t ce_resource_image_begin[] __attribute__((weak));
extern const std::uint8_t ce_resource_image_end[] __attribute__((weak));
}

namespace ce::resources {

namespace {

ResourceImage load() {
    if (!ce_resource_image_begin || !ce_resource_image_end) return {};
    const Bytes bytes(ce_resource_image_begin, ce_resource_image_end);
    ParseResult parsed = ResourceImage::parse(bytes);
    if (auto *error = std::get_if<ParseError>(&parsed)) {
        std::fprintf(stderr, "resources of this program are damaged at byte %zu: %s\n", error->offset,
                     error->reason.c_str());
        // Any parse error leaves an empty image, so callers see no resources at all rather than
        // part of them.
        return {};
    }
    return std::move(std::get<ResourceImage>(parsed));
}

}  // namespace

const ResourceImage &program_resources() {
    static const ResourceImage image = load();
    return image;
}

}  // namespace ce::resources
