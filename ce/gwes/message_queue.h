// The per-thread message queues of the window system.
//
// Each thread that uses messages owns one ThreadQueue. Work reaches it in three kinds, taken by
// GetMessage/PeekMessage in this order:
//   1. messages sent from other threads: dispatched inside Get/Peek (and inside the thread's own
//      cross-thread SendMessage wait), never returned;
//   2. posted messages, first in first out;
//   3. WM_QUIT, once PostQuitMessage was called: after the posted messages, so work posted before
//      the quit is still seen, but before input and painting, which are pointless once the loop ends;
//   4. input messages, first in first out, in their own queue filled by the window layer;
//   5. WM_PAINT, made up on demand when the window layer says a window needs painting; it is never
//      queued, so it cannot pile up, and removing it does nothing: BeginPaint validates the window.
// Timers would come after painting.
//
// The queues know windows only as HWND values; everything else comes from the window layer through
// WindowHooks.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "windef.h"
#include "winuser.h"

namespace ce::gwes {

// How the queues reach the window layer. Hooks are called with no queue lock held, from whichever
// thread needs them, so they must be thread-safe.
struct WindowHooks {
    // Calls hwnd's window procedure on the calling thread.
    std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> dispatch;
    // The thread that owns hwnd; 0 for a window that does not exist.
    std::function<DWORD(HWND)> thread_of;
    // A window of the calling thread that needs painting, or NULL. `filter` is NULL for any window of
    // the thread, else the window the caller asked about.
    std::function<HWND(HWND filter)> paint_candidate;
    // The pointer's position, stamped into each message as it is queued; (0, 0) when absent.
    std::function<POINT()> cursor_pos;
    // The windows below hwnd (children, their children, ...); none when absent.
    std::function<std::vector<HWND>(HWND)> descendants;
};

// Replaces the hooks for every thread. Calls already under way finish with the hooks they started with.
void set_window_hooks(WindowHooks hooks);

// The filter hwnd that takes only thread messages (those posted with a NULL hwnd).
inline const HWND thread_messages_only = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));

// Which messages a Get/Peek takes. A window filter matches that window and the windows below it,
// which peek asks of the window layer once, before it looks at the queue (never under its lock).
// WM_QUIT passes every filter, window and range (a modal loop filtered on its dialog, or a loop
// waiting for one message, must still see the quit); the range applies to every other kind,
// WM_PAINT included.
struct MessageFilter {
    HWND hwnd = nullptr;  // NULL: every message of the thread; thread_messages_only; or one window
    UINT first = 0;       // first = last = 0: every message
    UINT last = 0;

    bool takes_message(UINT message) const;
    // below: the windows below hwnd
    bool takes_window(HWND window, const std::vector<HWND> &below = {}) const;
    bool takes(const MSG &msg, const std::vector<HWND> &below = {}) const {
        return takes_message(msg.message) && takes_window(msg.hwnd, below);
    }
};

class ThreadQueue : public std::enable_shared_from_this<ThreadQueue> {
    struct Token {};

public:
    struct SentMessage;

    // The calling thread's queue, made on first use; it is dropped when the thread ends.
    static ThreadQueue &current();
    // The queue of a live thread of this process; null when that thread never used messages or has ended.
    static std::shared_ptr<ThreadQueue> of_thread(DWORD thread_id);

    ThreadQueue(Token, DWORD thread_id);
    ThreadQueue(const ThreadQueue &) = delete;
    ThreadQueue &operator=(const ThreadQueue &) = delete;

    DWORD thread_id() const { return thread_id_; }

    // From any thread. Each returns false once the owning thread has ended.
    bool post(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    bool post_input(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, POINT pt);
    void post_quit(int exit_code);
    // Makes a waiting GetMessage ask the paint hook again: something it looks at has changed.
    bool wake();

    // From another thread: runs the message on this queue's thread and waits for its result. While
    // waiting the caller serves messages sent to it, so threads sending to each other go on. 0 when
    // this queue's thread ends before answering. From the owning thread itself: a direct dispatch.
    LRESULT send(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

    // Messages sent to this queue that no thread has started to serve yet.
    std::size_t pending_sends() const;

    // Owning thread only. peek never blocks; get waits until a message passes the filter and returns
    // it, WM_QUIT included.
    std::optional<MSG> peek(const MessageFilter &filter, bool remove);
    MSG get(const MessageFilter &filter);
    // The time stamp of the message peek or get returned last.
    DWORD last_message_time() const { return last_time_; }

private:
    class Owner;

    using Sent = std::shared_ptr<SentMessage>;

    void close();
    bool enqueue(std::deque<MSG> &queue, const MSG &msg);
    std::optional<MSG> take_queued(const MessageFilter &filter, const std::vector<HWND> &below, bool remove);
    std::optional<MSG> returned(MSG msg);
    void serve_sent();
    void serve(SentMessage &sent);
    void reply(SentMessage &sent, LRESULT result);
    LRESULT wait_for_reply(SentMessage &sent);

    const DWORD thread_id_;
    DWORD last_time_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    // Counts every change a waiting thread could care about, so a wait that starts after a scan
    // cannot miss what arrived during it.
    std::uint64_t changes_ = 0;
    bool closed_ = false;
    std::deque<Sent> sent_;
    std::deque<MSG> posted_;
    std::deque<MSG> input_;
    std::optional<int> quit_code_;
};

// The window layer's view, for the Win32 calls. Errors come back as ERROR_* values (ERROR_SUCCESS when
// none), for the caller to hand to SetLastError.

// The thread that owns hwnd; 0 for an unknown window.
DWORD window_thread(HWND hwnd);

// Posts to hwnd's thread, or to the calling thread's own queue for a NULL hwnd.
DWORD post_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
// ERROR_INVALID_THREAD_ID when that thread has no queue.
DWORD post_thread_message(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam);

struct SendOutcome {
    LRESULT result;
    DWORD error;
};
SendOutcome send_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// Whether the calling thread is serving a message another thread sent it.
bool in_send_message();

}  // namespace ce::gwes
