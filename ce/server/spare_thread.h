// A server thread started ahead and parked until the next connection comes: that connection's
// first request then waits for a wake-up instead of for a thread to be made and first scheduled,
// which on a 2-core VM is about 0.2 ms, twice in a program's start (its connection and its event
// stream).
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace ce::server {

class SpareThread {
public:
    // Starts the thread; throws what std::thread throws when no thread can be made.
    SpareThread();
    // A thread that was given no job ends.
    ~SpareThread();
    SpareThread(const SpareThread &) = delete;
    SpareThread &operator=(const SpareThread &) = delete;

    // The parked thread runs the job, then ends. Once only.
    void run(std::function<void()> job);

private:
    // What the parked thread and its owner share; the thread holds it for its whole life, so it
    // never touches an owner that has gone.
    struct Park {
        std::mutex mutex;
        std::condition_variable woken;
        std::function<void()> job;
        bool closed = false;
    };
    std::shared_ptr<Park> park_;
};

}  // namespace ce::server
