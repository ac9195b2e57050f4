// The resources built into the dialog programs' files, read as the device reads them: the dialog
// template, the icon group with its images, the banner bitmap, the version and the string table,
// every one under Chinese (PRC).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "gwes/dialog_template.h"
#include "gwes/resources/dib.h"
#include "gwes/resources/elf_section.h"
#include "gwes/resources/icon.h"
#include "gwes/resources/res_image.h"
#include "gwes/resources/version_info.h"
#include "kernel/text.h"

namespace ce::resources {
namespace {

// A program file and the resource image inside it (which points into the file's bytes).
class ProgramFile {
public:
    // Reads the whole file into bytes_, takes the resource section out of it, then parses that
    // section. A failure at either step is recorded as a test failure and leaves image_
    // default-constructed, so later lookups find nothing instead of crashing the test.
    explicit ProgramFile(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        // The two istreambuf_iterators copy every byte, in binary mode; a missing file gives an
        // empty vector, which the section lookup then reports as its error.
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        auto section = elf_section(bytes_, kResourceSection);
        if (auto *error = std::get_if<std::string>(&section)) {
            ADD_FAILURE() << path << ": " << *error;
            return;
        }
        // Only reached when elf_section returned Bytes, so this std::get cannot throw.
        auto parsed = ResourceImage::parse(std::get<Bytes>(section));
        if (auto *error = std::get_if<ParseError>(&parsed)) {
            ADD_FAILURE() << path << ": " << error->reason;
            return;
        }
        image_ = std::get<ResourceImage>(std::move(parsed));
    }

    // Lets the checks walk every entry, not only those found under one language.
    const ResourceImage &image() const { return image_; }

    // The data of an entry under the device's language; empty when there is none.
    Bytes data(std::uint16_t type, std::uint16_t id) const {
        // Type and id are looked up as ordinals with the language given, so only an entry stored
        // under kDeviceLanguage is returned; a copy under any other language counts as absent.
        auto found = image_.find(ResourceName::ordinal(type), ResourceName::ordinal(id), kDeviceLanguage);
        // find returns either an entry pointer or a LookupFailure; get_if gives null for a
        // failure, which becomes empty Bytes.
        auto *entry = std::get_if<const ResourceEntry *>(&found);
        return entry ? (*entry)->data : Bytes{};
    }

private:
    // Declared before image_, so it is filled first and destroyed last, outliving the views the
    // image holds into it.
    std::vector<std::uint8_t> bytes_;
    ResourceImage image_;
};

// Spells a name-or-ordinal the way the expected tables do: ordinal 128 becomes "#128", a text name
// becomes its UTF-8 form, so a button's class compares equal to "#128".
std::string text_of(const gwes::NameOrOrdinal &n) {
    // appended, not "#" + std::to_string(...): GCC 12 at -O3 warns about that falsely (-Wrestrict)
    return n.ordinal ? std::string("#").append(std::to_string(*n.ordinal)) : utf16_to_utf8(n.text);
}

// One expected control, listed in the template's item order; window_class and text are compared
// through text_of, so "#131" stands for an ordinal title.
struct Control {
    std::uint32_t id;
    std::uint32_t style;
    std::string window_class, text;
    int x, y, cx, cy;
};

// Parses the dialog stored under the device language and requires an extended template at 0,0 with
// 10-point type, then compares the items with controls by index. The ASSERTs stop on a missing
// template or a differing item count, because indexing would otherwise run past one of the
// vectors.
void expect_dialog(const ProgramFile &program, std::uint16_t id, std::uint32_t style, std::uint32_t ex_style,
                   int cx, int cy, const std::string &title, const std::string &face,
                   const std::vector<Control> &controls) {
    Bytes data = program.data(type::dialog, id);
    std::optional<gwes::DialogTemplate> d = gwes::parse_dialog_template(data);
    ASSERT_TRUE(d.has_value()) << "dialog " << id << " missing or damaged";
    EXPECT_TRUE(d->extended);
    EXPECT_EQ(d->style, style) << std::hex << "style 0x" << d->style;
    EXPECT_EQ(d->ex_style, ex_style) << std::hex << "extended style 0x" << d->ex_style;
    // All four coordinates are compared as one vector, so a failure prints them together.
    EXPECT_EQ((std::vector<int>{d->x, d->y, d->cx, d->cy}), (std::vector<int>{0, 0, cx, cy}));
    EXPECT_EQ(utf16_to_utf8(d->title), title);
    EXPECT_EQ(d->point_size, 10);
    EXPECT_EQ(utf16_to_utf8(d->typeface), face);
    ASSERT_EQ(d->items.size(), controls.size());
    for (size_t i = 0; i < controls.size(); ++i) {
        const gwes::DialogItem &got = d->items[i];
        const Control &want = controls[i];
        // Labels every failure in this iteration with the index and the expected text, since
        // several controls share the id 0xFFFFFFFF.
        SCOPED_TRACE("control " + std::to_string(i) + " (" + want.text + ")");
        EXPECT_EQ(got.id, want.id);
        EXPECT_EQ(got.style, want.style) << std::hex << "style 0x" << got.style;
        EXPECT_EQ(text_of(got.window_class), want.window_class);
        EXPECT_EQ(text_of(got.title), want.text);
        EXPECT_EQ((std::vector<int>{got.x, got.y, got.cx, got.cy}), (std::vector<int>{want.x, want.y, want.cx, want.cy}));
    }
}

// "32x32@4" for each image of the group, in the group's order, each image decoded.
std::vector<std::string> icon_images(const ProgramFile &program, std::uint16_t id) {
    // A group that cannot be parsed yields a one-line vector holding the error, so the caller's
    // EXPECT_EQ prints it instead of an empty list.
    auto group = parse_icon_group(program.data(type::group_icon, id));
    if (auto *error = std::get_if<std::string>(&group)) return {"group " + std::to_string(id) + ": " + *error};
    std::vector<std::string> out;
    // Each group entry names an icon resource by e.id, and that image is decoded on its own, so an
    // absent or damaged image shows on its own line.
    for (const IconGroupEntry &e : std::get<std::vector<IconGroupEntry>>(group)) {
        std::string line = std::to_string(e.width) + "x" + std::to_string(e.height) + "@" + std::to_string(e.bits);
        // Only the width is compared with the group entry: a 32x32 entry with 8 bits whose image
        // decodes 16 wide gives "32x32@8 decodes to another size".
        auto image = decode_icon_image(program.data(type::icon, e.id));
        if (auto *error = std::get_if<std::string>(&image)) line += " " + *error;
        else if (std::get<IconPixels>(image).width != e.width) line += " decodes to another size";
        out.push_back(line);
    }
    return out;
}

// "296x49@24", from the header and the decoded pixels.
std::string bitmap_shape(const ProgramFile &program, std::uint16_t id) {
    Bytes data = program.data(type::bitmap, id);
    // The resource data starts at the BITMAPINFOHEADER (4 bytes size, 4 width, 4 height, 2
    // planes), so offset 14 is its bit count.
    auto bits = read16(data, 14);
    auto surface = decode_bitmap(data);
    // A short buffer makes read16 return nothing and a decode failure comes back as a string; both
    // give the same message.
    if (!bits || std::holds_alternative<std::string>(surface)) return "missing or damaged";
    const gdi::Surface &s = std::get<gdi::Surface>(surface);
    // Width and height come from the decoded surface and the depth from the header, so a header
    // that decodes to another size still shows: 296 by 49 at 24 bits gives "296x49@24".
    return std::to_string(s.width()) + "x" + std::to_string(s.height()) + "@" + std::to_string(*bits);
}

void expect_version(const ProgramFile &program) {
    // The version resource is id 1, looked up under the device language.
    auto parsed = parse_version_info(program.data(type::version, 1));
    ASSERT_TRUE(std::holds_alternative<VersionInfo>(parsed)) << "version resource missing or damaged";
    const VersionInfo &v = std::get<VersionInfo>(parsed);
    ASSERT_TRUE(v.fixed.has_value());
    EXPECT_EQ(version_text(v.fixed->file_version_ms, v.fixed->file_version_ls), "1.0.0.1");
    EXPECT_EQ(version_text(v.fixed->product_version_ms, v.fixed->product_version_ls), "1.0.0.1");
    ASSERT_EQ(v.tables.size(), 1u);
    std::map<std::string, std::string> strings;
    // Keys and values go into a map as UTF-8, so a missing key reads as an empty string and fails
    // the comparison instead of throwing.
    for (const auto &[key, value] : v.tables[0].strings) strings[utf16_to_utf8(key)] = utf16_to_utf8(value);
    EXPECT_EQ(strings["FileVersion"], "5.0.0.1");
    EXPECT_EQ(strings["ProductVersion"], "5.0.0.1");
}

// Dialogs, icons, bitmaps and strings are all Chinese (PRC); the string table holds only the
// framework's block (0xF110 and 0xF112 are in block 0xF12).
void expect_languages_and_strings(const ProgramFile &program) {
    // Every entry is visited whatever its language, so a stray copy of any resource under another
    // language is reported.
    for (const ResourceEntry &e : program.image().entries()) {
        // Types named by text, and version entries, are left out of the language check.
        if (!e.type.is_ordinal() || e.type.id() == type::version) continue;
        EXPECT_EQ(e.language, kDeviceLanguage) << "type " << e.type.describe() << " name " << e.name.describe();
        if (e.type.id() == type::string) {
            // String block n holds ids (n-1)*16 to n*16-1, so 0xF110 and 0xF112 fall in block
            // 0xF110/16+1 = 0xF12; any other block number would be a table of the program's own.
            EXPECT_EQ(e.name.id(), 0xF12) << "a string block of the program's own";
        }
    }
    // The framework's block must also be present under the device language, not merely be the only
    // block allowed.
    EXPECT_FALSE(program.data(type::string, 0xF12).empty()) << "the framework's strings";
}

TEST(ProgramResources, Loader) {
    ProgramFile loader(LOADER_PATH);
    // Four controls: three with class ordinal #128, the predefined button class, and a static
    // whose title #129 names the bitmap checked below under the same id.
    expect_dialog(loader, 102, 0x90C808C0, 0x80040000, 173, 58, "NRVTouch Driver Loader", "Microsoft Sans Serif",
                  {
                      {1000, 0x50010001, "#128", "&Load", 5, 37, 41, 14},
                      {1001, 0x50010000, "#128", "&Unload", 49, 37, 41, 14},
                      {1004, 0x50010000, "#128", "&Calibrate", 111, 37, 41, 14},
                      {0xFFFFFFFF, 0x5000000E, "Static", "#129", 0, 0, 148, 25},
                  });
    // Eight images in the group's order: four bit depths at 32x32, then the same four at 16x16,
    // each one also decoded.
    EXPECT_EQ(icon_images(loader, 128), (std::vector<std::string>{"32x32@4", "32x32@8", "32x32@24", "32x32@32",
                                                                   "16x16@4", "16x16@8", "16x16@24", "16x16@32"}));
    EXPECT_EQ(bitmap_shape(loader, 129), "296x49@24");
    expect_version(loader);
    expect_languages_and_strings(loader);
}

TEST(ProgramResources, Settings) {
    ProgramFile settings(SETTINGS_PATH);
    // Class ordinals #129 and #130 are the predefined edit and static classes; the bitmap static's
    // title #131 is the bitmap checked below.
    expect_dialog(settings, 102, 0x90C808C0, 0x80040000, 175, 106, "NRVTouch 设置", "宋体",
                  {
                      {1006, 0x50812002, "#129", "", 91, 40, 35, 14},
                      {1008, 0x50000036, "msctls_updown32", "", 126, 41, 9, 12},
                      {0xFFFFFFFF, 0x5000000E, "Static", "#131", 0, 0, 169, 30},
                      {0xFFFFFFFF, 0x50020000, "#130", "右键延时(秒):", 33, 41, 53, 9},
                      {1002, 0x50010000, "#128", "校准(&C)", 134, 83, 35, 16},
                      {0xFFFFFFFF, 0x50020000, "#130", "最小值:", 2, 81, 28, 9},
                      {0xFFFFFFFF, 0x50020000, "#130", "最大值:", 2, 92, 28, 9},
                      {0xFFFFFFFF, 0x50020000, "#130", "当前触摸区域范围(x, y):", 3, 70, 89, 10},
                      {1003, 0x50020000, "#130", "0x0000, 0x0000", 30, 81, 58, 9},
                      {1004, 0x50020000, "#130", "0x0000, 0x0000", 30, 92, 58, 9},
                      {1009, 0x50010000, "#128", "刷新(&R)", 96, 83, 34, 16},
                  });
    // This group holds only two images, both 32x32.
    EXPECT_EQ(icon_images(settings, 130), (std::vector<std::string>{"32x32@8", "32x32@32"}));
    EXPECT_EQ(bitmap_shape(settings, 131), "347x49@24");
    expect_version(settings);
    expect_languages_and_strings(settings);
}

}  // namespace
}  // namespace ce::resources
