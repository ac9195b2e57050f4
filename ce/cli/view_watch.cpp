/*
 * Runs the view's background waits, each on a thread its constructor starts, whose only output is
 * a posted SDL event: ScreenWatch waits on the screen's change count, DeviceWatch on the server
 * connection and ScriptReader on a script file. Each destructor wakes its thread first, by stop
 * token and a count change or by a Wakeup's eventfd, and then joins it.
 */
#include "view_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>

#include "kernel/connection.h"
#include "view_sdl.h"

namespace ce::cli {

namespace {

// Waits until one of the descriptors is readable or hung up; returns its index.
size_t wait_readable(std::initializer_list<int> fds) {
    // There are two slots. Each caller passes its stop descriptor first, so a poll error, which
    // returns 0, ends the wait like a stop.
    pollfd polls[2] = {};
    size_t count = 0;
    for (int fd : fds) polls[count++] = {fd, POLLIN | POLLRDHUP, 0};
    for (;;) {
        if (::poll(polls, count, -1) < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        for (size_t i = 0; i < count; ++i)
            if (polls[i].revents) return i;
    }
}

}  // namespace

Wakeup::Wakeup() : fd_(::eventfd(0, EFD_CLOEXEC)) {}

void Wakeup::signal() const {
    uint64_t one = 1;
    ssize_t written = ::write(fd_.get(), &one, sizeof one);
    (void)written;  // a counter already signalled stays readable
}

ScreenWatch::ScreenWatch(const screen::ScreenMemory &screen, uint32_t event)
    : screen_(screen), event_(event), thread_([this](std::stop_token stop) { run(stop); }) {}

// thread_ is the last member, so the jthread joins after this body and before the mutex and
// condition it uses are destroyed.
ScreenWatch::~ScreenWatch() {
    thread_.request_stop();
    // moving the count releases a wait in progress or about to begin; other viewers draw once more
    screen_.mark_changed();
}

void ScreenWatch::run(std::stop_token stop) {
    constexpr auto kFrame = std::chrono::microseconds(16'667);
    uint32_t seen = screen_.changes();
    while (!stop.stop_requested()) {
        uint32_t now = screen_.wait_change(seen);
        if (now == seen || stop.stop_requested()) continue;
        seen = now;
        // pending_ keeps at most one event queued until the view calls drawing().
        if (!pending_.exchange(true)) sdl::post(event_);
        // changes within one frame's time make one frame
        std::unique_lock lock(pause_mutex_);
        // The predicate is always false, so this only sleeps one frame, about 1/60 s, or ends
        // early on stop.
        pause_.wait_for(lock, stop, kFrame, [] { return false; });
    }
}

DeviceWatch::DeviceWatch(uint32_t event) : event_(event), thread_([this] { run(); }) {}

DeviceWatch::~DeviceWatch() {
    stop_.signal();
    thread_.join();
}

void DeviceWatch::run() {
    ServerConnection *connection = ServerConnection::current();
    // With no connection the event is posted at once. Index 0 is the stop or a poll error, so
    // nothing is posted.
    if (connection && wait_readable({stop_.fd(), connection->descriptor()}) == 0) return;
    sdl::post(event_);
}

ScriptReader::ScriptReader(protocol::UniqueFd file, uint32_t event)
    : file_(std::move(file)), event_(event), thread_([this] { run(); }) {}

ScriptReader::~ScriptReader() {
    stop_.signal();
    thread_.join();
}

std::optional<std::string> ScriptReader::next_line() {
    std::lock_guard lock(mutex_);
    if (lines_.empty()) {
        posted_ = false;
        return std::nullopt;
    }
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    return line;
}

void ScriptReader::again() const { sdl::post(event_); }

void ScriptReader::add(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
    // This posts only when no event is outstanding. next_line clears posted_ when it finds the
    // queue empty, so a later line posts again.
    if (!std::exchange(posted_, true)) sdl::post(event_);
}

void ScriptReader::run() {
    std::string partial;
    char buffer[4096];
    while (wait_readable({stop_.fd(), file_.get()}) == 1) {
        ssize_t n = ::read(file_.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        partial.append(buffer, static_cast<size_t>(n));
        // partial carries an unfinished line across reads, and a last line without a newline is
        // still added once reading ends.
        for (size_t end; (end = partial.find('\n')) != std::string::npos; partial.erase(0, end + 1))
            add(partial.substr(0, end));
    }
    if (!partial.empty()) add(partial);
}

}  // namespace ce::cli
