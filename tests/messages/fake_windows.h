// A stand-in window layer for the message queue tests: windows are numbers owned by threads, one
// procedure serves them all, and painting is a set of windows that need it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gwes/message_queue.h"
#include "windows.h"

namespace message_test {

using namespace std::chrono_literals;

// How long a test waits for another thread before it calls it hung.
constexpr auto kPatience = 10s;

inline HWND window(int n) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1000 + 0x10 * n)); }

inline std::string window_name(HWND hwnd) {
    if (!hwnd) return "thread";
    // appended, not "W" + std::to_string(...): GCC 12 at -O3 warns about that falsely (-Wrestrict)
    return std::string("W").append(std::to_string((reinterpret_cast<std::uintptr_t>(hwnd) - 0x1000) / 0x10));
}

// "W1 0x0401 7": the window, the message and its wParam, the way the tests' tables state them.
inline std::string describe(HWND hwnd, UINT message, WPARAM wparam) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04x", message);
    return window_name(hwnd) + " " + code + " " + std::to_string(wparam);
}

inline std::string describe(const std::optional<MSG> &msg) {
    return msg ? describe(msg->hwnd, msg->message, msg->wParam) : "none";
}

// Polls until `done` holds; false when it still does not within kPatience.
inline bool eventually(const std::function<bool()> &done) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Runs `body` on a detached thread: a test that gives up on a hung thread can still end. The future
// is ready once `body` has returned and released what it captured (the thread's own end, which drops
// its queue, may come a little later).
inline std::future<void> start_thread(std::function<void()> body) {
    std::promise<void> done;
    auto finished = done.get_future();
    std::thread([body = std::move(body), done = std::move(done)]() mutable {
        body();
        body = nullptr;
        done.set_value();
    }).detach();
    return finished;
}

inline bool finishes(std::future<void> &thread) { return thread.wait_for(kPatience) == std::future_status::ready; }

class FakeWindows {
public:
    using Procedure = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

    // Installs itself as the window layer until destroyed.
    explicit FakeWindows(Procedure procedure = {}) : state_(std::make_shared<State>()) {
        state_->procedure = std::move(procedure);
        ce::gwes::WindowHooks hooks;
        hooks.dispatch = [state = state_](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
            return state->procedure ? state->procedure(hwnd, message, wparam, lparam) : 0;
        };
        hooks.thread_of = [state = state_](HWND hwnd) { return state->owner_of(hwnd); };
        hooks.paint_candidate = [state = state_](HWND filter) { return state->paint_candidate(filter); };
        hooks.descendants = [state = state_](HWND hwnd) { return state->descendants(hwnd); };
        ce::gwes::set_window_hooks(std::move(hooks));
    }
    ~FakeWindows() { ce::gwes::set_window_hooks({}); }
    FakeWindows(const FakeWindows &) = delete;
    FakeWindows &operator=(const FakeWindows &) = delete;

    // The calling thread creates these windows, and with them its queue.
    void create_here(std::initializer_list<HWND> windows) {
        ce::gwes::ThreadQueue::current();
        for (HWND hwnd : windows) create_on(hwnd, GetCurrentThreadId());
    }

    // A window that `thread` owns, whether or not that thread has a queue.
    void create_on(HWND hwnd, DWORD thread) {
        std::lock_guard lock(state_->mutex);
        state_->owners[hwnd] = thread;
    }

    // child lies directly below parent.
    void set_parent(HWND child, HWND parent) {
        std::lock_guard lock(state_->mutex);
        state_->children[parent].push_back(child);
    }

    void set_needs_paint(HWND hwnd, bool needs) {
        std::lock_guard lock(state_->mutex);
        if (needs) {
            state_->dirty.insert(hwnd);
        } else {
            state_->dirty.erase(hwnd);
        }
    }

    int paint_queries() const {
        std::lock_guard lock(state_->mutex);
        return state_->paint_queries;
    }

    // The tests' record of what happened, in order; the paint hook writes "paint?" each time it is asked.
    void note(std::string event) {
        std::lock_guard lock(state_->mutex);
        state_->log.push_back(std::move(event));
    }
    std::vector<std::string> log() const {
        std::lock_guard lock(state_->mutex);
        return state_->log;
    }

private:
    struct State {
        Procedure procedure;
        mutable std::mutex mutex;
        std::map<HWND, DWORD> owners;
        std::map<HWND, std::vector<HWND>> children;
        std::set<HWND> dirty;
        int paint_queries = 0;
        std::vector<std::string> log;

        DWORD owner_of(HWND hwnd) {
            std::lock_guard lock(mutex);
            const auto found = owners.find(hwnd);
            return found == owners.end() ? 0 : found->second;
        }

        std::vector<HWND> descendants(HWND hwnd) {
            std::lock_guard lock(mutex);
            std::vector<HWND> out;
            std::vector<HWND> pending{hwnd};
            while (!pending.empty()) {
                const auto found = children.find(pending.back());
                pending.pop_back();
                if (found == children.end()) continue;
                out.insert(out.end(), found->second.begin(), found->second.end());
                pending.insert(pending.end(), found->second.begin(), found->second.end());
            }
            return out;
        }

        HWND paint_candidate(HWND filter) {
            std::lock_guard lock(mutex);
            ++paint_queries;
            log.push_back("paint?");
            for (HWND hwnd : dirty) {
                const auto owner = owners.find(hwnd);
                const bool ours = owner != owners.end() && owner->second == GetCurrentThreadId();
                if (ours && (!filter || filter == hwnd)) return hwnd;
            }
            return nullptr;
        }
    };

    std::shared_ptr<State> state_;
};

}  // namespace message_test
