#include "image.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <tuple>

#include "server/device_config.h"

namespace ce::cli {

namespace {

struct ImageFiles {
    std::filesystem::path programs;  // manifest.txt and the files it names
    std::filesystem::path hive;      // default.reg
};

// The image installed beside cedev (PREFIX/bin/cedev: PREFIX/lib/nrvtouch, PREFIX/share/nrvtouch),
// else the one of the build tree cedev was built in.
const ImageFiles &image() {
    static const ImageFiles files = [] {
        std::error_code ec;
        std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
        std::filesystem::path prefix = self.parent_path();
        for (const auto &part : std::filesystem::path(CE_INSTALL_BIN_DIR)) {
            (void)part;
            prefix = prefix.parent_path();
        }
        ImageFiles installed{prefix / CE_INSTALL_IMAGE_DIR, prefix / CE_INSTALL_DATA_DIR / "default.reg"};
        if (!ec && std::filesystem::exists(installed.programs / "manifest.txt", ec) &&
            std::filesystem::exists(installed.hive, ec))
            return installed;
        return ImageFiles{CE_IMAGE_DIR, std::filesystem::path(CE_IMAGE_DIR) / "default.reg"};
    }();
    return files;
}

// Copies each program of the image's manifest ("device name<TAB>built file") into fs/Windows.
bool install_programs(const std::filesystem::path &root, std::string *error) {
    std::ifstream manifest(image().programs / "manifest.txt");
    std::string line;
    while (std::getline(manifest, line)) {
        size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        std::filesystem::path target = root / "fs" / "Windows" / line.substr(0, tab);
        std::filesystem::path built = image().programs / line.substr(tab + 1);  // an absolute path stays
        std::error_code ec;
        if (!std::filesystem::exists(built, ec)) continue;  // not built in this tree
        std::filesystem::path temporary = target;
        temporary += ".new";
        std::filesystem::copy_file(built, temporary, std::filesystem::copy_options::overwrite_existing, ec);
        if (!ec) std::filesystem::rename(temporary, target, ec);
        if (ec) {
            *error = "cannot install " + target.string() + ": " + ec.message();
            return false;
        }
    }
    return true;
}

// An existing root is made its user's alone, as a new one is: the folder and everything in it lose
// every permission of group and others. A root of another user is refused. Links are not followed.
bool tighten_root(const std::filesystem::path &root, std::string *error) {
    namespace fs = std::filesystem;
    struct stat status {};
    if (::lstat(root.c_str(), &status) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        *error = "it is not a folder";
        return false;
    }
    if (status.st_uid != ::geteuid()) {
        *error = "it belongs to user " + std::to_string(status.st_uid) +
                 ", not to this user (" + std::to_string(::geteuid()) + ")";
        return false;
    }
    auto tighten = [&](const fs::path &path, const struct stat &st) {
        mode_t mode = st.st_mode & 07777;
        if ((mode & 0077) == 0) return true;
        if (::chmod(path.c_str(), mode & 0700) == 0) return true;
        *error = "cannot make " + path.string() + " private to its owner: " + std::strerror(errno);
        return false;
    };
    if (!tighten(root, status)) return false;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end; !ec && it != end;
         it.increment(ec)) {
        struct stat entry {};
        if (::lstat(it->path().c_str(), &entry) != 0 || S_ISLNK(entry.st_mode)) continue;
        if (!tighten(it->path(), entry)) return false;
    }
    if (ec) {
        *error = "cannot list what it holds: " + ec.message();
        return false;
    }
    return true;
}

}  // namespace

std::filesystem::path image_location() { return image().programs; }

bool prepare_root(const std::filesystem::path &root, const BootSettings &settings, std::string *error) {
    std::error_code ec;
    // a new root is its user's alone, whatever the umask: it holds the socket that runs programs
    if (!std::filesystem::exists(root, ec)) {
        std::filesystem::create_directories(root, ec);
        if (!ec) std::filesystem::permissions(root, std::filesystem::perms::owner_all, ec);
        if (ec) {
            *error = "cannot create " + root.string() + " with mode 0700: " + ec.message();
            return false;
        }
    } else if (!tighten_root(root, error)) {
        return false;
    }
    std::filesystem::create_directories(root / "fs" / "Windows", ec);
    if (ec) {
        *error = "cannot create " + (root / "fs" / "Windows").string() + ": " + ec.message();
        return false;
    }
    std::filesystem::path hive = root / "registry.reg";
    if (!std::filesystem::exists(hive, ec)) {
        std::filesystem::copy_file(image().hive, hive, ec);
        if (ec) {
            *error = "cannot create " + hive.string() + " from the image: " + ec.message();
            return false;
        }
    }
    server::DeviceConfig config = server::read_config(root);
    if (settings.screen) std::tie(config.width, config.height) = *settings.screen;
    if (settings.panel) config.panel = *settings.panel;
    bool first = !std::filesystem::exists(root / "device.conf", ec);
    if ((first || settings.screen || settings.panel) && !server::write_config(root, config, error)) return false;
    // what was just written (the hive, the settings, the programs) follows the same rule
    return install_programs(root, error) && tighten_root(root, error);
}

}  // namespace ce::cli
