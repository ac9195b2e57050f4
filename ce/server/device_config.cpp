/*
 * Reads and writes a device's settings file ROOT/device.conf. read_config starts from
 * DeviceConfig's defaults and reads at most about 1 MiB of a regular file, opened without
 * following links. Each line that matches a key's pattern overrides that field, and a later line
 * wins over an earlier one. Lines that match nothing, and counts, times or byte sizes that are not
 * positive, leave the field as it was. write_config always writes screen and panel, writes
 * image=shared only when it is set, and writes the other keys only when they differ from the
 * defaults.
 */
#include "device_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "protocol/socket.h"

namespace ce::server {

DeviceConfig read_config(const std::filesystem::path &root) {
    DeviceConfig config;
    // never through a link: a device.conf that is one is read as missing (boot refuses it)
    std::string text;
    // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps it from blocking on a FIFO.
    // Either way fd stays empty or fails the regular-file check, text stays empty, and every
    // default stands.
    protocol::UniqueFd fd(::open((root / "device.conf").c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (fd && ::fstat(fd.get(), &status) == 0 && S_ISREG(status.st_mode)) {
        char buffer[4096];
        // The 1 MiB cap is checked before each read, so text can pass it by at most one 4096-byte
        // buffer. A read error ends the loop like end of file.
        for (ssize_t n; text.size() < (1u << 20) && (n = ::read(fd.get(), buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<size_t>(n));
    }
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        int w, h;
        // For example "screen=1024x600" sets width 1024 and height 600. The two numbers are not
        // checked for sign or size here.
        if (std::sscanf(line.c_str(), "screen=%dx%d", &w, &h) == 2) {
            config.width = w;
            config.height = h;
        } else if (line.starts_with("panel=")) {
            // The rest of the line is kept as it stands, including a trailing carriage return when
            // the file has CRLF endings, since getline keeps it.
            config.panel = line.substr(6);
        } else if (line == "image=shared") {
            config.shared_image = true;
        } else if (int n; std::sscanf(line.c_str(), "max_connections=%d", &n) == 1 && n > 0) {
            config.max_connections = n;
        } else if (int n; std::sscanf(line.c_str(), "max_connections_per_process=%d", &n) == 1 && n > 0) {
            config.max_connections_per_process = n;
        } else if (int ms; std::sscanf(line.c_str(), "frame_time_limit_ms=%d", &ms) == 1 && ms > 0) {
            config.frame_time_limit_ms = ms;
        } else if (int ms; std::sscanf(line.c_str(), "hello_time_limit_ms=%d", &ms) == 1 && ms > 0) {
            config.hello_time_limit_ms = ms;
        } else if (long bytes; std::sscanf(line.c_str(), "max_reply_memory_bytes=%ld", &bytes) == 1 && bytes > 0) {
            config.max_reply_memory_bytes = bytes;
        } else if (long bytes; std::sscanf(line.c_str(), "max_hive_bytes=%ld", &bytes) == 1 && bytes > 0) {
            config.max_hive_bytes = bytes;
        }
    }
    return config;
}

bool write_config(const std::filesystem::path &root, const DeviceConfig &config, std::string *error) {
    std::filesystem::path file = root / "device.conf";
    std::ostringstream out;
    out << "screen=" << config.width << "x" << config.height << "\npanel=" << config.panel << "\n";
    if (config.shared_image) out << "image=shared\n";
    // A default-constructed DeviceConfig supplies the values to compare against, so a setting
    // equal to its default is left out of the file.
    const DeviceConfig defaults;
    if (config.max_connections != defaults.max_connections) out << "max_connections=" << config.max_connections << "\n";
    if (config.max_connections_per_process != defaults.max_connections_per_process)
        out << "max_connections_per_process=" << config.max_connections_per_process << "\n";
    if (config.frame_time_limit_ms != defaults.frame_time_limit_ms)
        out << "frame_time_limit_ms=" << config.frame_time_limit_ms << "\n";
    if (config.hello_time_limit_ms != defaults.hello_time_limit_ms)
        out << "hello_time_limit_ms=" << config.hello_time_limit_ms << "\n";
    if (config.max_reply_memory_bytes != defaults.max_reply_memory_bytes)
        out << "max_reply_memory_bytes=" << config.max_reply_memory_bytes << "\n";
    if (config.max_hive_bytes != defaults.max_hive_bytes) out << "max_hive_bytes=" << config.max_hive_bytes << "\n";
    // written whole beside it, then renamed over it: a full disk leaves the old one, a link is replaced
    const std::string text = out.str();
    // The temporary file sits in the same directory, so the rename at the end stays within one
    // filesystem. mkostemp replaces the XXXXXX in place and creates the file exclusively.
    std::string temporary = (root / ".device.conf.XXXXXX").string();
    protocol::UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    // When errno is 0 it reports EIO. It removes the temporary file only when one was created.
    auto failed = [&] {
        *error = "cannot write " + file.string() + ": " + std::strerror(errno ? errno : EIO);
        if (fd) ::unlink(temporary.c_str());
        return false;
    };
    if (!fd) return failed();
    // Cleared so that a short write that sets no errno is reported as EIO, not as a leftover
    // error.
    errno = 0;
    if (::write(fd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()) || ::fsync(fd.get()) != 0)
        return failed();
    if (::rename(temporary.c_str(), file.c_str()) != 0) return failed();
    return true;
}

}  // namespace ce::server
