// cedev version: a program's version resource, read from its file; no device needs to run.
#include <fstream>
#include <iterator>
#include <vector>

#include <fmt/format.h>

#include "cli.h"
#include "image.h"
#include "json.h"
#include "gwes/resources/elf_section.h"
#include "gwes/resources/res_image.h"
#include "gwes/resources/version_info.h"
#include "kernel/device_path.h"
#include "kernel/text.h"

namespace ce::cli {

namespace {

using resources::VersionInfo;

// A path with a slash is the host's; otherwise a device path, or PROGRAM for \Windows\PROGRAM.exe.
std::filesystem::path program_file(const std::filesystem::path &root, const std::string &program, std::string &shown) {
    // A slash means a host path, used as given; whether it exists is found only when read_file
    // opens it. shown receives the name used in messages.
    if (program.find('/') != std::string::npos) {
        shown = program;
        return program;
    }
    std::u16string path = utf8_to_utf16(program);
    // No backslash means a bare program name, expanded as in ps: "calc" becomes \Windows\calc.exe,
    // while a name already ending in .exe in any case gets no second suffix.
    if (path.find(u'\\') == std::u16string::npos) {
        const bool has_exe = path.size() > 4 && equal_nocase(std::u16string_view(path).substr(path.size() - 4), u".exe");
        path = u"\\Windows\\" + path + (has_exe ? u"" : u".exe");
    }
    shown = utf16_to_utf8(path);
    // The device path is resolved to a host file under root; no match, or a match that does not
    // exist, ends the command.
    std::optional<HostFile> file = resolve_device_path(root, path, &device_image());
    if (!file || !file->exists) fail("no file " + shown + " on the device at " + root.string());
    return file->path;
}

// Reads the whole file as bytes; a file that cannot be opened ends the command.
std::vector<std::uint8_t> read_file(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) fail("cannot read " + file.string());
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each stage feeds the next: the ELF resource section, the parsed resource image, the version-type
// resource named by ordinal 1, then its version info; any stage's error ends the command, naming
// the file.
VersionInfo version_of(const std::vector<std::uint8_t> &bytes, const std::string &shown) {
    auto section = resources::elf_section(bytes, resources::kResourceSection);
    if (auto *error = std::get_if<std::string>(&section)) fail(shown + " has no resources: " + *error);
    auto parsed = resources::ResourceImage::parse(std::get<resources::Bytes>(section));
    if (auto *error = std::get_if<resources::ParseError>(&parsed))
        fail(shown + ": resources are damaged at byte " + std::to_string(error->offset) + ": " + error->reason);
    const auto &image = std::get<resources::ResourceImage>(parsed);
    // Only the entry with ordinal name 1 is looked up; a version resource under any other name is
    // reported as missing.
    auto found = image.find(resources::ResourceName::ordinal(resources::type::version), resources::ResourceName::ordinal(1));
    if (!std::holds_alternative<const resources::ResourceEntry *>(found)) fail(shown + " has no version resource");
    auto info = resources::parse_version_info(std::get<const resources::ResourceEntry *>(found)->data);
    if (auto *error = std::get_if<std::string>(&info)) fail(shown + ": version resource is damaged: " + *error);
    return std::get<VersionInfo>(info);
}

void print_version_json(const std::string &shown, const VersionInfo &info) {
    Json document = json_document();
    document["file"] = shown;
    // "fixed" stays null when the resource has no fixed part, so the member is present either way.
    document["fixed"] = nullptr;
    if (info.fixed) {
        const resources::FixedFileInfo &f = *info.fixed;
        document["fixed"] = {{"file_version", resources::version_text(f.file_version_ms, f.file_version_ls)},
                             {"product_version", resources::version_text(f.product_version_ms, f.product_version_ls)},
                             {"flags_mask", hex_json(f.flags_mask)},
                             {"flags", hex_json(f.flags)},
                             {"os", hex_json(f.os)},
                             {"type", hex_json(f.type)},
                             {"subtype", hex_json(f.subtype)}};
    }
    Json tables = Json::array();
    for (const resources::VersionStringTable &table : info.tables) {
        Json strings = Json::object();
        for (const auto &[name, value] : table.strings) strings[utf16_to_utf8(name)] = device_text(value);
        tables.push_back({{"block", device_text(table.key)}, {"strings", std::move(strings)}});
    }
    document["string_tables"] = std::move(tables);
    Json translations = Json::array();
    // Each translation keeps the language in its low 16 bits and the code page in its high 16:
    // 0x04B00409 gives language 0x0409 and code page 0x04B0.
    for (uint32_t translation : info.translations)
        translations.push_back({{"language", translation & 0xFFFF}, {"code_page", translation >> 16}});
    document["translations"] = std::move(translations);
    print_json(document);
}

// Labels padded to one column by display width, so that a string's name in any script lines up.
void print_text(const std::string &shown, const VersionInfo &info) {
    // The file's name heads the listing, followed by the fixed part when present, each string
    // table, and the translations.
    fmt::print("{}\n", shown);
    if (info.fixed) {
        const resources::FixedFileInfo &f = *info.fixed;
        fmt::print("  {:<18} {}\n", "file version", resources::version_text(f.file_version_ms, f.file_version_ls));
        fmt::print("  {:<18} {}\n", "product version", resources::version_text(f.product_version_ms, f.product_version_ls));
        fmt::print("  {:<18} 0x{:x} (mask 0x{:x})\n", "file flags", f.flags, f.flags_mask);
        fmt::print("  {:<18} 0x{:x}\n", "file OS", f.os);
        fmt::print("  {:<18} 0x{:x}, subtype 0x{:x}\n", "file type", f.type, f.subtype);
    }
    for (const resources::VersionStringTable &table : info.tables) {
        fmt::print("  strings {}:\n", utf16_to_utf8(table.key));
        for (const auto &[name, value] : table.strings)
            fmt::print("    {:<18} {}\n", utf16_to_utf8(name), utf16_to_utf8(value));
    }
    // Split as in the JSON form, with the language shown as four hex digits.
    for (std::uint32_t translation : info.translations)
        fmt::print("  {:<18} language 0x{:04x}, code page {}\n", "translation", translation & 0xFFFF, translation >> 16);
}

}  // namespace

// Reads the program's file straight from the host, so no device needs to be running; --json
// chooses the document over the text.
int cmd_version(Args &args) {
    const std::filesystem::path root = take_root(args);
    const bool json = args.flag("--json");
    const std::string program = args.next("PROGRAM");
    args.done();
    std::string shown;
    const std::filesystem::path file = program_file(root, program, shown);
    const VersionInfo info = version_of(read_file(file), shown);
    if (json) {
        print_version_json(shown, info);
    } else {
        print_text(shown, info);
    }
    return 0;
}

}  // namespace ce::cli
