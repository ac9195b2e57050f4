#include "image.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <tuple>
#include <vector>

#include "protocol/socket.h"
#include "server/device_config.h"

namespace ce::cli {

namespace {

struct ImageFiles {
    std::filesystem::path programs;  // manifest.txt and the files it names
    std::filesystem::path hive;      // default.reg
};

// The image installed beside cedev (PREFIX/bin/cedev: PREFIX/lib/nrvtouch, PREFIX/share/nrvtouch),
// else the one of the build tree cedev was built in.
ImageFiles own_image() {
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
}

// cedev's own image, but that $CE_IMAGE names another folder of programs (its manifest.txt); the
// default hive stays cedev's.
const ImageFiles &image() {
    static const ImageFiles files = [] {
        ImageFiles found = own_image();
        if (const char *other = std::getenv("CE_IMAGE"); other && *other) found.programs = other;
        return found;
    }();
    return files;
}

// Copies source to target through a temporary file of a unique name beside it, renamed over the
// target once whole: a failed copy (a full disk) leaves nothing behind, two boots never share a
// temporary file, and a link at the target is replaced, never written through. Only a durable copy
// is flushed before its rename: a program cut short by a crash differs from the image and is copied
// again by the next boot, while a hive cut short would be taken for an empty registry.
bool copy_whole(const std::filesystem::path &source, const std::filesystem::path &target, mode_t mode, bool durable,
                std::string *error) {
    struct Temporary {
        std::string path;
        protocol::UniqueFd fd;
        ~Temporary() {
            if (!path.empty()) ::unlink(path.c_str());
        }
    } temporary;
    auto failed = [&](const std::filesystem::path &file, int error_number) {
        *error = "cannot write " + file.string() + ": " + std::strerror(error_number);
        return false;
    };
    protocol::UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (!in || ::fstat(in.get(), &status) != 0) {
        *error = "cannot read " + source.string() + " of the image: " + std::strerror(errno);
        return false;
    }
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    temporary.fd.reset(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!temporary.fd) return failed(target, errno);
    temporary.path = pattern;
    for (off_t done = 0; done < status.st_size;) {
        // sendfile, unlike copy_file_range, copies between any two file systems
        ssize_t n = ::sendfile(temporary.fd.get(), in.get(), nullptr, static_cast<size_t>(status.st_size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed(target, errno);
        if (n == 0) return failed(target, EIO);  // the image's file shrank under us
        done += n;
    }
    // the same time as the image's file: the next boot sees that it is in place already
    timespec times[2] = {status.st_atim, status.st_mtim};
    if (::fchmod(temporary.fd.get(), mode) != 0 || ::futimens(temporary.fd.get(), times) != 0 ||
        (durable && ::fsync(temporary.fd.get()) != 0))
        return failed(target, errno);
    temporary.fd.reset();
    if (::rename(temporary.path.c_str(), target.c_str()) != 0) return failed(target, errno);
    temporary.path.clear();
    return true;
}

// Removes what boots of earlier versions copied into fs/Windows: each file named as one of the
// image's (those boots replaced any such file with the image's at every boot, so none is the
// user's), and the temporary copies (".NAME.XXXXXX") a boot killed while copying left. Left there,
// a stale copy would come before the image's file for good.
void remove_old_copies(const std::filesystem::path &root) {
    std::ifstream manifest(image().programs / "manifest.txt");
    std::vector<std::string> names;
    std::string line;
    while (std::getline(manifest, line)) {
        size_t tab = line.find('\t');
        if (tab != std::string::npos) names.push_back(line.substr(0, tab));
    }
    std::filesystem::path folder = root / "fs" / "Windows";
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        for (const std::string &name : names) {
            bool temporary = entry.size() == name.size() + 8 && entry.starts_with("." + name + ".");
            std::error_code ignored;
            if (temporary || entry == name) std::filesystem::remove(it->path(), ignored);
        }
    }
}

// An existing root is made its user's alone, as a new one is: the folder (and, when deep, everything
// in it) loses every permission of group and others. A root of another user is refused. Links are
// not followed.
bool tighten_root(const std::filesystem::path &root, std::string *error, bool deep) {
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
    if (!deep) return true;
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

const DeviceImage &device_image() {
    static const DeviceImage files = DeviceImage::read(image().programs);
    return files;
}

bool make_root(const std::filesystem::path &root, std::string *error) {
    std::error_code ec;
    // a new root is its user's alone, whatever the umask: it holds the socket that runs programs
    if (!std::filesystem::exists(root, ec)) {
        std::filesystem::create_directories(root, ec);
        if (!ec) std::filesystem::permissions(root, std::filesystem::perms::owner_all, ec);
        if (ec) {
            *error = "cannot create " + root.string() + " with mode 0700: " + ec.message();
            return false;
        }
        return true;
    }
    // what it holds is tightened once this boot holds its lock, when no other boot writes in it
    return tighten_root(root, error, false);
}

bool prepare_root(const std::filesystem::path &root, const BootSettings &settings, std::string *error) {
    std::error_code ec;
    // the root's own files are the server's: a link among them would lead its reads and writes out
    for (const char *name : {"registry.reg", "registry.journal", "device.conf", "server.log", "server.lock"}) {
        if (std::filesystem::is_symlink(root / name, ec)) {
            *error = (root / name).string() + " is a symbolic link, refused";
            return false;
        }
    }
    std::filesystem::create_directories(root / "fs" / "Windows", ec);
    if (ec) {
        *error = "cannot create " + (root / "fs" / "Windows").string() + ": " + ec.message();
        return false;
    }
    std::filesystem::path hive = root / "registry.reg";
    if (!std::filesystem::exists(std::filesystem::symlink_status(hive, ec)) && !copy_whole(image().hive, hive, 0600, true, error))
        return false;
    server::DeviceConfig config = server::read_config(root);
    if (settings.screen) std::tie(config.width, config.height) = *settings.screen;
    if (settings.panel) config.panel = *settings.panel;
    bool first = !std::filesystem::exists(root / "device.conf", ec);
    // the programs and the driver stay in the image, which the server serves as \Windows' ROM
    bool earlier_version = !first && !config.shared_image;
    if (earlier_version) remove_old_copies(root);
    config.shared_image = true;
    if ((first || earlier_version || settings.screen || settings.panel) && !server::write_config(root, config, error))
        return false;
    // what was just written (the hive, the settings) follows the same rule
    return tighten_root(root, error, true);
}

}  // namespace ce::cli
