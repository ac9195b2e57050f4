#include "device_path.h"

#include <system_error>
#include <vector>

#include "text.h"

namespace ce {

namespace {

std::vector<std::u16string_view> split_components(std::u16string_view path) {
    std::vector<std::u16string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of(u"\\/", start);
        if (end == std::u16string_view::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The entry of folder whose name equals name without regard to case, if any.
std::optional<std::filesystem::path> find_entry(const std::filesystem::path &folder, std::u16string_view name) {
    std::filesystem::path exact = folder / utf16_to_utf8(name);
    std::error_code ec;
    if (std::filesystem::exists(exact, ec)) return exact;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (equal_nocase(utf8_to_utf16(it->path().filename().string()), name)) return it->path();
    }
    return std::nullopt;
}

}  // namespace

std::optional<HostFile> resolve_device_path(const std::filesystem::path &root, std::u16string_view device_path) {
    if (device_path.empty() || (device_path[0] != u'\\' && device_path[0] != u'/')) return std::nullopt;
    std::vector<std::u16string_view> parts = split_components(device_path);
    HostFile file{root / "fs", true};
    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i] == u"." || parts[i] == u".." || parts[i].find(u'\0') != std::u16string_view::npos)
            return std::nullopt;
        std::optional<std::filesystem::path> entry = find_entry(file.path, parts[i]);
        if (entry) {
            file.path = *entry;
            continue;
        }
        if (i + 1 != parts.size()) return std::nullopt;
        file.path /= utf16_to_utf8(parts[i]);
        file.exists = false;
    }
    return file;
}

std::optional<std::u16string> device_path_of(const std::filesystem::path &root, const std::filesystem::path &host) {
    std::error_code ec;
    std::filesystem::path fs = std::filesystem::weakly_canonical(root / "fs", ec);
    std::filesystem::path file = std::filesystem::weakly_canonical(host, ec);
    if (ec) return std::nullopt;
    std::filesystem::path relative = file.lexically_relative(fs);
    if (relative.empty() || *relative.begin() == "..") return std::nullopt;
    std::u16string out;
    for (const std::filesystem::path &part : relative) out += u"\\" + utf8_to_utf16(part.string());
    return out;
}

std::u16string device_path_of_executable(const std::filesystem::path &root) {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return u"unknown";
    return device_path_of(root, exe).value_or(utf8_to_utf16(exe.filename().string()));
}

}  // namespace ce
