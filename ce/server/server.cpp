#include "server.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "client.h"
#include "log.h"

namespace ce::server {

Server::Server(std::filesystem::path root)
    : root_(std::move(root)), config_(read_config(root_)), registry_(root_ / "registry.reg"), processes_(root_),
      devices_(root_, registry_, faults_), files_(root_) {
    processes_.on_exit([this](uint32_t pid) {
        devices_.close_all(pid);
        files_.close_all(pid);
        if (windows_) windows_->remove_process(pid);
    });
}

bool Server::start(std::string *error, bool *already_running) {
    *already_running = false;
    std::filesystem::path lock_path = root_ / "server.lock";
    lock_.reset(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock_ || ::fchmod(lock_.get(), 0600) != 0) {
        *error = "cannot open " + lock_path.string() + ": " + std::strerror(errno);
        return false;
    }
    if (::flock(lock_.get(), LOCK_EX | LOCK_NB) != 0) {
        *already_running = true;
        *error = "a server already runs on " + root_.string();
        return false;
    }
    // the lock file names the server's pid, for people and tests that must find it
    std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(lock_.get(), 0) != 0 || ::pwrite(lock_.get(), pid.data(), pid.size(), 0) < 0) {
        *error = "cannot write " + lock_path.string() + ": " + std::strerror(errno);
        return false;
    }
    if (auto parse = registry_.load()) {
        *error = (root_ / "registry.reg").string() + (parse->line ? ", line " + std::to_string(parse->line) : "") +
                 ": " + parse->reason;
        return false;
    }
    screen_ = screen::ScreenMemory::create(root_ / "screen", config_.width, config_.height, error);
    if (!screen_) return false;
    windows_ = std::make_unique<WindowManager>(*screen_, events_);
    input_ = std::make_unique<Input>(config_, devices_, *windows_);
    // only the device's user may connect: the socket is made private before anyone can reach it,
    // and its mode set again in case the file system ignored the umask
    std::filesystem::path socket = protocol::socket_path(root_);
    mode_t umask_before = ::umask(0077);
    listener_ = protocol::listen_unix(socket, error);
    ::umask(umask_before);
    if (!listener_) return false;
    if (::chmod(socket.c_str(), 0600) != 0) {
        *error = "cannot make " + socket.string() + " private: " + std::strerror(errno);
        return false;
    }
    log_line("device " + root_.string() + " is up");
    return true;
}

void Server::run() {
    while (!halting_) {
        int fd = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (halting_) break;
            log_line(std::string("accept failed: ") + std::strerror(errno));
            if (errno == EMFILE || errno == ENFILE) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        std::thread(serve_client, std::ref(*this), protocol::UniqueFd(fd)).detach();
    }
    log_line("halting: ending the device's programs");
    processes_.terminate_all();
    devices_.shutdown();
    std::error_code ec;
    std::filesystem::remove(protocol::socket_path(root_), ec);
    log_line("device " + root_.string() + " halted");
}

void Server::halt() {
    halting_ = true;
    // wakes the accept in run()
    ::shutdown(listener_.get(), SHUT_RDWR);
}

}  // namespace ce::server
