/*
 * Maps device paths onto host files under a root's fs/ folder, and host files back onto device
 * paths. A lookup first checks the text alone with syntax_problem. It then walks fs/ one component
 * at a time, matching names without regard to case, resolves the links of the result and refuses
 * it if it lands outside fs/. look_up_device_path falls back to the DeviceImage manifest for a
 * \Windows\NAME that fs/ lacks, but never after a Malformed or Escapes refusal. device_path_of
 * does the reverse mapping, and device_path_of_executable uses it to name the running program.
 */
#include "device_path.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <vector>

#include "text.h"
#include "winerror.h"

namespace ce {

namespace {

// Longer paths are refused before any folder is read, as the device's own limit would.
constexpr size_t kMaxPathUnits = 32767;

using Kind = PathRefusal::Kind;

// The path as a log can show it: control characters and lone surrogates as escapes, cut short.
std::string printable(std::u16string_view path) {
    constexpr size_t kShown = 160;
    std::string out;
    for (size_t i = 0; i < path.size() && i < kShown; ++i) {
        char16_t c = path[i];
        bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
        if (high && i + 1 < path.size() && path[i + 1] >= 0xDC00 && path[i + 1] <= 0xDFFF) {
            out += utf16_to_utf8(path.substr(i, 2));
            ++i;
        } else if (c < 0x20 || high || low) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
            out += escape;
        } else {
            out += utf16_to_utf8(path.substr(i, 1));
        }
    }
    // The "..." marks only that the path had more than 160 units.
    if (path.size() > kShown) out += "...";
    return out;
}

PathRefusal refuse(Kind kind, std::u16string_view path, const std::string &why) {
    std::string text = "'";
    text += printable(path);  // not "'" + printable(path): GCC 12 at -O3 warns about it falsely (-Wrestrict)
    return {kind, text + "': " + why};
}

bool allowed_in_name(char16_t c) { return c >= 0x20 && std::u16string_view(u":*?\"<>|").find(c) == std::u16string_view::npos; }

std::vector<std::u16string_view> split_components(std::u16string_view path) {
    std::vector<std::u16string_view> parts;
    size_t start = 0;
    // Empty components are dropped, so doubled, leading or trailing separators add nothing:
    // "\a\\b\" gives {a, b}. Looping while start <= size takes the last component, which has no
    // separator after it, when end becomes size.
    while (start <= path.size()) {
        size_t end = path.find_first_of(u"\\/", start);
        if (end == std::u16string_view::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Why the text is not a device path at all, before anything on disk is looked at.
std::optional<std::string> syntax_problem(std::u16string_view path) {
    if (path.empty()) return "an empty path";
    if (path.size() > kMaxPathUnits) return "longer than " + std::to_string(kMaxPathUnits) + " characters";
    if (path.find(u'\0') != std::u16string_view::npos) return "a NUL character inside the path";
    if (!is_valid_utf16(path)) return "a lone surrogate (not UTF-16)";
    auto separator = [](char16_t c) { return c == u'\\' || c == u'/'; };
    // The drive test comes before the absolute test, so "C:\x" is reported as a drive path rather
    // than as a relative one.
    if (path.size() >= 2 && path[1] == u':') return "a drive letter path; the device has none";
    if (!separator(path[0])) return "not an absolute device path";
    if (path.size() >= 2 && separator(path[1])) return "a UNC or \\\\?\\ path; the device has none";
    for (std::u16string_view part : split_components(path)) {
        // These are refused outright rather than resolved, so no component can climb above fs/.
        if (part == u"." || part == u"..") return "'.' or '..' in the path";
        if (!std::all_of(part.begin(), part.end(), allowed_in_name)) return "a character not allowed in a file name";
    }
    return std::nullopt;
}

// The entry of folder whose name equals name without regard to case, if any.
std::optional<std::filesystem::path> find_entry(const std::filesystem::path &folder, std::u16string_view name) {
    std::filesystem::path exact = folder / utf16_to_utf8(name);
    std::error_code ec;
    // The exact spelling is tried first, and symlink_status makes a link that points nowhere count
    // as present. Otherwise the first directory entry that matches without regard to case is
    // taken. A folder that cannot be read ends the scan with nullopt.
    if (std::filesystem::exists(std::filesystem::symlink_status(exact, ec))) return exact;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (equal_nocase(utf8_to_utf16(it->path().filename().string()), name)) return it->path();
    }
    return std::nullopt;
}

bool lies_within(const std::filesystem::path &inner, const std::filesystem::path &outer) {
    // This compares whole components, so /r/fsx is not within /r/fs, while /r/fs itself is; outer
    // must be a prefix of inner.
    auto [o, i] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return o == outer.end();
}

}  // namespace

uint32_t PathRefusal::win32_error() const { return kind == Kind::Escapes ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND; }

DeviceImage DeviceImage::read(const std::filesystem::path &folder) {
    DeviceImage image;
    std::ifstream manifest(folder / "manifest.txt");
    std::string line;
    while (std::getline(manifest, line)) {
        size_t tab = line.find('\t');
        // Lines without a tab, or with an empty name, are skipped. A missing manifest leaves this
        // loop unrun and the image empty.
        if (tab == std::string::npos || tab == 0) continue;
        std::u16string name = utf8_to_utf16(line.substr(0, tab));
        if (name.find_first_of(u"\\/") != std::u16string::npos) continue;  // a file of \Windows itself only
        image.files_.push_back({std::move(name), folder / line.substr(tab + 1)});  // an absolute path stays
    }
    return image;
}

std::optional<HostFile> DeviceImage::find(std::u16string_view name) const {
    for (const Entry &entry : files_) {
        // Only the first entry whose name matches decides. If its file is not a regular file, the
        // result is nullopt even when a later entry has the same name.
        if (!equal_nocase(entry.name, name)) continue;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(entry.file, ec)) return std::nullopt;  // not built in this tree
        return HostFile{entry.file, true, u"\\Windows\\" + entry.name};
    }
    return std::nullopt;
}

namespace {

// The image's file for \Windows\NAME, when the path names one.
std::optional<HostFile> image_file(const DeviceImage *image, std::u16string_view device_path) {
    if (!image) return std::nullopt;
    std::vector<std::u16string_view> parts = split_components(device_path);
    // Only exactly two components qualify, so \Windows\sub\x.exe is never the image's. Since empty
    // components are already dropped, /windows//x.exe does qualify.
    if (parts.size() != 2 || !equal_nocase(parts[0], u"Windows")) return std::nullopt;
    return image->find(parts[1]);
}

std::variant<HostFile, PathRefusal> look_up_in_root(const std::filesystem::path &root, std::u16string_view device_path) {
    if (auto problem = syntax_problem(device_path)) return refuse(Kind::Malformed, device_path, *problem);
    std::error_code ec;
    // canonical needs fs/ to exist, and resolving it gives lies_within a base free of links to
    // compare against.
    std::filesystem::path real_fs = std::filesystem::canonical(root / "fs", ec);
    if (ec) return refuse(Kind::MissingFolder, device_path, "the device has no file system folder");
    std::vector<std::u16string_view> parts = split_components(device_path);
    HostFile file{real_fs, true, {}};
    for (size_t i = 0; i < parts.size(); ++i) {
        std::optional<std::filesystem::path> entry = find_entry(file.path, parts[i]);
        if (entry) {
            file.path = *entry;
            continue;
        }
        // Only the last component may be missing. With Docs present, \Docs\new.txt gives
        // fs/Docs/new.txt with exists false, a place to create the file; \Nope\new.txt is refused.
        if (i + 1 != parts.size()) return refuse(Kind::MissingFolder, device_path, "no such folder");
        file.path /= utf16_to_utf8(parts[i]);
        file.exists = false;
    }
    // links are followed as the host would follow them; where they end up must still be the device's
    std::filesystem::path real = std::filesystem::weakly_canonical(file.path, ec);
    if (ec) return refuse(Kind::MissingFolder, device_path, "cannot be resolved: " + ec.message());
    if (!lies_within(real, real_fs))
        return refuse(Kind::Escapes, device_path, "a symbolic link leads out of the device's file system");
    // Existence is checked again on the resolved path, so a dangling link accepted by find_entry
    // reports that it does not exist.
    if (file.exists) file.exists = std::filesystem::exists(real, ec);
    file.path = std::move(real);
    return file;
}

}  // namespace

std::variant<HostFile, PathRefusal> look_up_device_path(const std::filesystem::path &root,
                                                        std::u16string_view device_path, const DeviceImage *image) {
    std::variant<HostFile, PathRefusal> found = look_up_in_root(root, device_path);
    const HostFile *file = std::get_if<HostFile>(&found);
    if (file && file->exists) return found;  // the user's file wins
    // A missing folder or a missing file falls through to the image, so \Windows\x.exe is served
    // from the image even when fs/Windows does not exist.
    if (!file && std::get<PathRefusal>(found).hostile()) return found;
    if (std::optional<HostFile> rom = image_file(image, device_path)) return std::move(*rom);
    return found;
}

std::optional<HostFile> resolve_device_path(const std::filesystem::path &root, std::u16string_view device_path,
                                            const DeviceImage *image) {
    std::variant<HostFile, PathRefusal> found = look_up_device_path(root, device_path, image);
    if (HostFile *file = std::get_if<HostFile>(&found)) return std::move(*file);
    return std::nullopt;
}

std::optional<std::u16string> device_path_of(const std::filesystem::path &root, const std::filesystem::path &host) {
    std::error_code ec;
    std::filesystem::path fs = std::filesystem::weakly_canonical(root / "fs", ec);
    std::filesystem::path file = std::filesystem::weakly_canonical(host, ec);
    if (ec) return std::nullopt;
    std::filesystem::path relative = file.lexically_relative(fs);
    // A leading ".." means the host file lies outside fs/. Otherwise each component gets a
    // backslash, so fs/Windows/a.exe becomes \Windows\a.exe.
    if (relative.empty() || *relative.begin() == "..") return std::nullopt;
    std::u16string out;
    for (const std::filesystem::path &part : relative) {
        out += u'\\';
        out += utf8_to_utf16(part.string());
    }
    return out;
}

std::u16string device_path_of_executable(const std::filesystem::path &root) {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return u"unknown";
    if (std::optional<std::u16string> path = device_path_of(root, exe)) return *path;
    std::u16string file_name = utf8_to_utf16(exe.filename().string());
    // a program of the image, started by the server under its \Windows name
    if (const char *module = std::getenv("CE_MODULE")) {
        std::u16string named = utf8_to_utf16(module);
        size_t slash = named.find_last_of(u'\\');
        if (slash != std::u16string::npos && equal_nocase(std::u16string_view(named).substr(slash + 1), file_name))
            return named;
    }
    return file_name;
}

}  // namespace ce
