// What the view waits for besides the desktop's own input, each on a thread of its own that turns
// it into an SDL event, so that the view's one event loop sleeps until something happens.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "protocol/socket.h"
#include "screen/screen_memory.h"

namespace ce::cli {

// An eventfd that one thread signals to end another's poll().
class Wakeup {
public:
    Wakeup();
    void signal() const;
    int fd() const { return fd_.get(); }

private:
    protocol::UniqueFd fd_;
};

// Posts `event` when the screen has changed, at most about 60 times a second, and once until the
// view says it has drawn.
//
// It waits on the screen's change count in the shared screen file itself (a futex), which every
// drawing process and the server move: the server never sees most drawing (programs draw into the
// shared framebuffer directly), and a wait there costs nothing while the screen is quiet.
class ScreenWatch {
public:
    ScreenWatch(const screen::ScreenMemory &screen, uint32_t event);
    ~ScreenWatch();
    // The view takes a new frame now; a change from here on posts a new event.
    void drawing() { pending_ = false; }

private:
    void run(std::stop_token stop);

    const screen::ScreenMemory &screen_;
    uint32_t event_;
    std::atomic<bool> pending_{false};
    std::mutex pause_mutex_;
    std::condition_variable_any pause_;
    std::jthread thread_;
};

// Posts `event` when the device's server goes away: its connection closes. The server writes
// nothing unasked on a plain connection, so the socket becomes readable only then.
class DeviceWatch {
public:
    explicit DeviceWatch(uint32_t event);
    ~DeviceWatch();

private:
    void run();

    uint32_t event_;
    Wakeup stop_;
    std::thread thread_;
};

// Reads lines from a file or a named pipe as they come; posts `event` when lines are waiting.
// The view takes one line per event and, once it has acted on it, asks for the event again: the
// SDL events a line makes are then handled before the next line.
class ScriptReader {
public:
    ScriptReader(protocol::UniqueFd file, uint32_t event);
    ~ScriptReader();
    // The next line, or nullopt when none is waiting (the next one that comes posts the event).
    std::optional<std::string> next_line();
    // After a line: posts the event for the next one.
    void again() const;

private:
    void run();
    void add(std::string line);

    protocol::UniqueFd file_;
    uint32_t event_;
    Wakeup stop_;
    std::mutex mutex_;
    std::deque<std::string> lines_;
    bool posted_ = false;
    std::thread thread_;
};

}  // namespace ce::cli
