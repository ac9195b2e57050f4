// Compiled resources (.res) from any bytes. The first byte chooses what the rest is: even, a whole
// image, whose every entry must lie inside it and is handed to the reader of its type (dialog
// templates, string blocks, version information, icon groups, icons, bitmaps); odd, one dialog
// template on its own. Building a dialog from a template needs a device (its top-level window
// is the server's), so templates are only parsed here.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "fuzz_check.h"
#include "gwes/dialog_template.h"
#include "gwes/resources/dib.h"
#include "gwes/resources/icon.h"
#include "gwes/resources/res_image.h"
#include "gwes/resources/string_table.h"
#include "gwes/resources/version_info.h"

namespace {

using namespace ce::resources;

bool inside(Bytes part, Bytes whole) {
    if (part.empty()) return true;
    auto begin = reinterpret_cast<std::uintptr_t>(whole.data());
    auto at = reinterpret_cast<std::uintptr_t>(part.data());
    return at >= begin && part.size() <= whole.size() && at - begin <= whole.size() - part.size();
}

void check_template(Bytes bytes) {
    auto dialog = ce::gwes::parse_dialog_template(bytes);
    if (!dialog) return;
    // every item took at least its fixed fields from the bytes
    if (dialog->items.size() * 18 > bytes.size())
        fuzz::fail("dialog template items", "at most " + std::to_string(bytes.size() / 18),
                   std::to_string(dialog->items.size()));
}

void read_entry(const ResourceEntry &entry) {
    if (!entry.type.is_ordinal()) return;
    switch (entry.type.id()) {
    case type::dialog: check_template(entry.data); break;
    case type::string:
        for (unsigned i = 0; i < 16; ++i) {
            auto text = string_in_block(entry.data, i);
            if (text && !inside(*text, entry.data)) fuzz::fail("string in its block", "inside", "outside");
        }
        break;
    case type::version: (void)parse_version_info(entry.data); break;
    case type::group_icon: (void)parse_icon_group(entry.data); break;
    case type::icon: (void)decode_icon_image(entry.data); break;
    case type::bitmap: (void)decode_bitmap(entry.data); break;
    default: break;
    }
}

void check_image(Bytes bytes) {
    ParseResult parsed = ResourceImage::parse(bytes);
    const auto *image = std::get_if<ResourceImage>(&parsed);
    if (!image) return;
    for (const ResourceEntry &entry : image->entries()) {
        if (!inside(entry.data, bytes)) {
            fuzz::fail("data of " + entry.type.describe() + "/" + entry.name.describe(), "inside the image",
                       std::to_string(entry.data.size()) + " bytes outside it");
        }
        auto found = image->find(entry.type, entry.name, entry.language);
        const auto *hit = std::get_if<const ResourceEntry *>(&found);
        if (!hit || !image->owns(*hit)) {
            fuzz::fail("lookup of " + entry.type.describe() + "/" + entry.name.describe(), "an entry of the image",
                       "none");
        }
        read_entry(entry);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const Bytes rest(data + 1, size - 1);
    if (data[0] % 2 == 0) check_image(rest);
    else check_template(rest);
    return 0;
}
