#include "server.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <system_error>
#include <thread>

#include "client.h"
#include "log.h"

namespace ce::server {

Server::Server(std::filesystem::path root, DeviceImage image)
    : root_(std::move(root)), image_(std::move(image)), config_(read_config(root_)), registry_(root_ / "registry.reg"),
      processes_(root_), devices_(root_, image_, registry_, faults_), files_(root_, image_),
      reply_memory_(static_cast<size_t>(config_.max_reply_memory_bytes)) {
    processes_.on_exit([this](uint32_t pid) {
        devices_.close_all(pid);
        files_.close_all(pid);
        if (windows_) windows_->remove_process(pid);
    });
    processes_.thread_fault([this] { return faults_.active(u"server.thread"); });
    registry_.bound(static_cast<size_t>(config_.max_hive_bytes));
    registry_.hold_saves_while([this] { return faults_.active(u"registry.save"); });
}

namespace {

// The pid in the lock file takes a fixed width and is written in place: on a full disk the block the
// file already has is all it needs, and a reader never sees half of it.
constexpr int kPidWidth = 11;

std::string open_failure(const std::filesystem::path &file) {
    return "cannot open " + file.string() + ": " + (errno == ELOOP ? "it is a symbolic link, refused" : std::strerror(errno));
}

}  // namespace

void Server::adopt_lock(protocol::UniqueFd lock) {
    lock_ = std::move(lock);
    // what the server starts must not hold the root's lock after it has ended
    if (lock_) ::fcntl(lock_.get(), F_SETFD, FD_CLOEXEC);
}

bool Server::write_pid(bool running, std::string *error) {
    char text[kPidWidth + 2];
    if (running) std::snprintf(text, sizeof text, "%*d\n", kPidWidth, static_cast<int>(::getpid()));
    else std::snprintf(text, sizeof text, "%*s\n", kPidWidth, "");
    if (::pwrite(lock_.get(), text, kPidWidth + 1, 0) == kPidWidth + 1) return true;
    if (error) *error = "cannot write " + (root_ / "server.lock").string() + ": " + std::strerror(errno ? errno : EIO);
    return false;
}

bool Server::start(std::string *error, bool *already_running) {
    *already_running = false;
    std::filesystem::path lock_path = root_ / "server.lock";
    if (!lock_) lock_.reset(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock_) {
        *error = open_failure(lock_path);
        return false;
    }
    struct stat status {};
    if (::fstat(lock_.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        *error = lock_path.string() + " is not a regular file";
        return false;
    }
    if (::fchmod(lock_.get(), 0600) != 0) {
        *error = "cannot make " + lock_path.string() + " private: " + std::strerror(errno);
        return false;
    }
    if (::flock(lock_.get(), LOCK_EX | LOCK_NB) != 0) {
        *already_running = true;
        *error = "a server already runs on " + root_.string();
        return false;
    }
    // Large short-lived buffers (a driver log's reply, a hive's text) are mapped and unmapped whole.
    // Left to itself glibc raises its mmap threshold once the first one is freed and takes the next
    // ones from the heap, which under load then stays grown by the holes they leave.
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // a file size bound set on the server fails the write that passes it (the registry answers it
    // with an error) rather than killing the server
    ::signal(SIGXFSZ, SIG_IGN);
    remove_stale_hives();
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
    // the lock file names the server's pid once it listens, for cedev and the tests that look for it
    if (!write_pid(true, error)) return false;
    log_line("device " + root_.string() + " is up");
    return true;
}

void Server::remove_stale_hives() {
    // ".registry.reg.XXXXXX" and ".registry.journal.XXXXXX": what a save of the hive or a new journal
    // is written as before its rename; only this server (it holds the root's lock) writes them, so any
    // there now is from a server that was killed mid-save
    std::error_code ec;
    for (std::filesystem::directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        bool hive = name.starts_with(".registry.reg.") && name.size() == std::string(".registry.reg.XXXXXX").size();
        bool journal = name.starts_with(".registry.journal.") && name.size() == std::string(".registry.journal.XXXXXX").size();
        if (!hive && !journal) continue;
        std::error_code removed;
        std::filesystem::remove(it->path(), removed);
        log_line("removed " + name + (hive ? ", a temporary hive" : ", a temporary journal") +
                 " left by a server that ended while saving" +
                 (removed ? std::string(" (failed: ") + removed.message() + ")" : std::string()));
    }
}

Server::Seat::~Seat() {
    if (!server_) return;
    std::lock_guard lock(server_->seats_mutex_);
    UserSeats &user = server_->seats_[uid_];
    --(tool_only_ ? user.tool : user.held);
    if (user.held == 0 && user.tool == 0) server_->seats_.erase(uid_);
    if (--server_->process_seats_[pid_] == 0) server_->process_seats_.erase(pid_);
}

namespace {

// A process as people know it: its host name, "process 1234 (NrvusbCalib.exe)".
std::string describe_process(pid_t pid) {
    std::string name;
    std::getline(std::ifstream(std::filesystem::path("/proc") / std::to_string(pid) / "comm"), name);
    return "process " + std::to_string(pid) + " (" + (name.empty() ? "gone" : name) + ")";
}

}  // namespace

std::string Server::user_refusal(uid_t uid) {
    int held = 0;
    std::pair<pid_t, int> most{0, 0};
    {
        std::lock_guard lock(seats_mutex_);
        if (auto it = seats_.find(uid); it != seats_.end()) held = it->second.held;
        for (auto [pid, count] : process_seats_)
            if (count > most.second) most = {pid, count};
    }
    return "user " + std::to_string(uid) + " already holds " + std::to_string(held) +
           " connections to the device, its limit; " + describe_process(most.first) + " holds " +
           std::to_string(most.second) + " of them";
}

void Server::refuse(protocol::UniqueFd fd, const std::string &reason) {
    log_refusal(reason);
    // a new connection's socket buffer is empty, so this short frame never blocks the accept loop
    protocol::send_frame(fd.get(), protocol::kRefusedType, reason);
}

void Server::admit(protocol::UniqueFd fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) peer = {0, uid_t(-1), gid_t(-1)};
    enum class Verdict { Seated, ToolSeat, ProcessFull, UserFull } verdict;
    int process_held = 0;
    {
        std::lock_guard lock(seats_mutex_);
        UserSeats &user = seats_[peer.uid];
        int &process = process_seats_[peer.pid];
        process_held = process;
        if (process >= config_.max_connections_per_process)
            verdict = Verdict::ProcessFull;
        else if (user.held < config_.max_connections)
            verdict = Verdict::Seated, ++user.held, ++process;
        else if (user.tool < kToolSeats)
            verdict = Verdict::ToolSeat, ++user.tool, ++process;
        else
            verdict = Verdict::UserFull;
        if (process == 0) process_seats_.erase(peer.pid);
        if (user.held == 0 && user.tool == 0) seats_.erase(peer.uid);
    }
    if (verdict == Verdict::ProcessFull) {
        refuse(std::move(fd), describe_process(peer.pid) + " already holds " + std::to_string(process_held) +
                                  " connections to the device, its limit");
        return;
    }
    if (verdict == Verdict::UserFull) {
        refuse(std::move(fd), user_refusal(peer.uid));
        return;
    }
    // owned here until the thread has started, so that a thread that cannot start leaves the
    // connection to be refused with its reason
    struct Connection {
        protocol::UniqueFd fd;
        Seat seat;
    };
    Seat seat(*this, peer.uid, peer.pid, verdict == Verdict::ToolSeat);
    auto connection = std::make_unique<Connection>(Connection{std::move(fd), std::move(seat)});
    try {
        if (faults_.active(u"server.thread"))
            throw std::system_error(EAGAIN, std::generic_category(), "fault server.thread is set");
        Connection *handed = connection.get();
        auto serve = [this, handed] {
            std::unique_ptr<Connection> owned(handed);
            serve_client(*this, std::move(owned->fd), owned->seat.tool_only());
        };
        if (spare_) {
            spare_->run(serve);
            spare_.reset();
        } else {
            std::thread(serve).detach();
        }
        (void)connection.release();
    } catch (const std::exception &e) {
        refuse(std::move(connection->fd), std::string("the server cannot start a thread for it: ") + e.what());
        return;
    }
    // made now, after this connection was served: no thread to spare is no fault, the next
    // connection makes its own
    try {
        spare_.emplace();
    } catch (const std::exception &) {
    }
}

void Server::run() {
    while (!halting_) {
        int fd = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (halting_) break;
            int error = errno;
            accept_log_.line(std::string("accept failed: ") + std::strerror(error));
            if (error == EMFILE || error == ENFILE || error == ENOMEM || error == ENOBUFS)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        try {
            admit(protocol::UniqueFd(fd));
        } catch (const std::exception &e) {
            // out of memory before the connection had a thread: it is closed, the others go on
            accept_log_.line(std::string("connection closed: cannot take it (") + e.what() + ")");
        }
    }
    // a boot that comes now waits for the lock instead of taking this server for one without its socket
    write_pid(false, nullptr);
    log_line("halting: ending the device's programs");
    processes_.terminate_all();
    devices_.shutdown();
    std::error_code ec;
    std::filesystem::remove(protocol::socket_path(root_), ec);
    std::filesystem::remove(root_ / "screen", ec);
    // the hive complete, so that a halted device's registry is all in the file a person reads
    registry_.close();
    log_line("device " + root_.string() + " halted");
}

void Server::halt() {
    halting_ = true;
    // wakes the accept in run()
    ::shutdown(listener_.get(), SHUT_RDWR);
}

}  // namespace ce::server
