/*
 * Gives each thread a message queue and lets threads post to, send to and wait on one another. A
 * process-wide table maps thread ids to live queues. A thread_local Owner lists the calling
 * thread's queue on first use, and unlists and closes it when the thread ends. Each queue guards
 * its deques with one mutex and bumps a change counter before notifying its condition variable, so
 * get can wait without missing arrivals. A cross-thread send parks a SentMessage in the target's
 * queue. The sender then waits on its own queue, serving sends to itself meanwhile, until the
 * target writes the result under the sender's lock.
 */
#include "gwes/message_queue.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "kernel/connection.h"
#include "winbase.h"
#include "winerror.h"

namespace ce::gwes {

// A cross-thread send in flight, shared by the sender and the queue that serves it; reply_to keeps
// the sender's queue alive until the answer is written, and names whose lock and condition
// variable carry it.
struct ThreadQueue::SentMessage {
    HWND hwnd;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    std::shared_ptr<ThreadQueue> reply_to;
    std::optional<LRESULT> result;  // under reply_to's lock
};

namespace {

// What every thread of the process shares: the hooks and the table of live queues.
class ProcessState {
public:
    // Hands out the shared pointer itself, so a caller keeps the hooks it got even if set_hooks
    // swaps them mid-call.
    std::shared_ptr<const WindowHooks> hooks() const {
        std::lock_guard lock(mutex_);
        return hooks_;
    }

    void set_hooks(WindowHooks hooks) {
        // The new hooks are built before the lock is taken, so only the pointer swap happens under
        // it.
        auto replacement = std::make_shared<const WindowHooks>(std::move(hooks));
        std::lock_guard lock(mutex_);
        hooks_ = std::move(replacement);
    }

    void add(std::shared_ptr<ThreadQueue> queue) {
        std::lock_guard lock(mutex_);
        // A queue registered again under the same thread id replaces the older entry.
        queues_[queue->thread_id()] = std::move(queue);
    }

    void remove(const ThreadQueue &queue) {
        std::lock_guard lock(mutex_);
        const auto found = queues_.find(queue.thread_id());
        // The entry is erased only when it is this very queue, so a newer queue already listed
        // under the same id stays.
        if (found != queues_.end() && found->second.get() == &queue) queues_.erase(found);
    }

    std::shared_ptr<ThreadQueue> find(DWORD thread_id) const {
        std::lock_guard lock(mutex_);
        const auto found = queues_.find(thread_id);
        return found == queues_.end() ? nullptr : found->second;
    }

private:
    mutable std::mutex mutex_;
    // Starts with every hook empty, so dispatch answers 0, no paint is made up and window_thread
    // returns 0 until set_hooks runs.
    std::shared_ptr<const WindowHooks> hooks_ = std::make_shared<const WindowHooks>();
    std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues_;
};

// Threads may still post and send while the process exits, so this is never destroyed.
ProcessState &process() {
    // The union runs ProcessState's constructor, but its empty destructor never runs
    // ProcessState's, so the state outlives static destruction.
    union Storage {
        Storage() : state() {}
        ~Storage() {}
        ProcessState state;
    };
    static Storage storage;
    return storage.state;
}

thread_local bool serving_other_thread = false;

// Marks the calling thread as serving another thread's message, or not, for one dispatch.
class ServingScope {
public:
    // The previous value is saved and restored, so a send served inside another served send leaves
    // the outer flag right when it returns.
    explicit ServingScope(bool other_thread) : saved_(serving_other_thread) { serving_other_thread = other_thread; }
    ~ServingScope() { serving_other_thread = saved_; }
    ServingScope(const ServingScope &) = delete;
    ServingScope &operator=(const ServingScope &) = delete;

private:
    bool saved_;
};

LRESULT dispatch(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, bool from_other_thread) {
    const auto hooks = process().hooks();
    if (!hooks->dispatch) return 0;
    ServingScope scope(from_other_thread);
    return hooks->dispatch(hwnd, message, wparam, lparam);
}

MSG stamped(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    const auto hooks = process().hooks();
    // Stamps the current tick count and, when the hook exists, the pointer position at queueing
    // time.
    const POINT pt = hooks->cursor_pos ? hooks->cursor_pos() : POINT{0, 0};
    return MSG{hwnd, message, wparam, lparam, GetTickCount(), pt};
}

}  // namespace

void set_window_hooks(WindowHooks hooks) { process().set_hooks(std::move(hooks)); }

bool MessageFilter::takes_message(UINT message) const {
    // Zero for both ends means no range; otherwise both ends are inclusive, so first = last =
    // WM_PAINT takes WM_PAINT alone.
    return (first == 0 && last == 0) || (first <= message && message <= last);
}

bool MessageFilter::takes_window(HWND window, const std::vector<HWND> &below) const {
    if (hwnd == thread_messages_only) return window == nullptr;
    // A NULL filter takes every window; otherwise the window must be the filter's own or one of
    // those in below.
    return hwnd == nullptr || hwnd == window || (window && std::find(below.begin(), below.end(), window) != below.end());
}

// Ties a queue's life to its thread: the queue is listed while the thread runs, and closed when it ends.
class ThreadQueue::Owner {
public:
    Owner() : queue_(std::make_shared<ThreadQueue>(Token{}, GetCurrentThreadId())) { process().add(queue_); }
    ~Owner() {
        // Unlisting comes first, so lookups from other threads stop finding the queue before it
        // starts refusing work.
        process().remove(*queue_);
        queue_->close();
    }
    Owner(const Owner &) = delete;
    Owner &operator=(const Owner &) = delete;

    ThreadQueue &queue() const { return *queue_; }

private:
    std::shared_ptr<ThreadQueue> queue_;
};

ThreadQueue &ThreadQueue::current() {
    // Built on the thread's first call and destroyed when the thread exits, which closes the
    // queue.
    thread_local Owner owner;
    return owner.queue();
}

std::shared_ptr<ThreadQueue> ThreadQueue::of_thread(DWORD thread_id) { return process().find(thread_id); }

ThreadQueue::ThreadQueue(Token, DWORD thread_id) : thread_id_(thread_id) {}

// Refuses further work, and releases every sender still waiting with a result of 0.
void ThreadQueue::close() {
    std::deque<Sent> abandoned;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        // Waiting sends are taken out under the lock but answered after it is dropped, since reply
        // takes each sender's lock and no thread then holds two queue locks at once.
        abandoned.swap(sent_);
        posted_.clear();
        input_.clear();
    }
    for (const auto &sent : abandoned) reply(*sent, 0);
}

bool ThreadQueue::enqueue(std::deque<MSG> &queue, const MSG &msg) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        queue.push_back(msg);
        // The counter moves under the same lock as the push, and the notify follows the unlock, so
        // a waiter in get either sees the new count or is woken.
        ++changes_;
    }
    changed_.notify_all();
    return true;
}

bool ThreadQueue::post(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return enqueue(posted_, stamped(hwnd, message, wparam, lparam));
}

bool ThreadQueue::post_input(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, POINT pt) {
    return enqueue(input_, MSG{hwnd, message, wparam, lparam, GetTickCount(), pt});
}

void ThreadQueue::post_quit(int exit_code) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        // A later quit overwrites an unread one, so at most one WM_QUIT is pending, carrying the
        // newest exit code.
        quit_code_ = exit_code;
        ++changes_;
    }
    changed_.notify_all();
}

bool ThreadQueue::wake() {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        // Changes nothing else; the bump alone makes get wake and call peek, and so the paint
        // hook, again.
        ++changes_;
    }
    changed_.notify_all();
    return true;
}

std::size_t ThreadQueue::pending_sends() const {
    std::lock_guard lock(mutex_);
    return sent_.size();
}

LRESULT ThreadQueue::send(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    ThreadQueue &caller = current();
    // Sending to one's own queue skips queueing and dispatches at once, with the serving flag left
    // false.
    if (&caller == this) return dispatch(hwnd, message, wparam, lparam, false);
    auto sent = std::make_shared<SentMessage>(
        SentMessage{hwnd, message, wparam, lparam, caller.shared_from_this(), std::nullopt});
    {
        std::lock_guard lock(mutex_);
        if (closed_) return 0;
        sent_.push_back(sent);
        ++changes_;
    }
    changed_.notify_all();
    // The sender waits on its own queue, because reply writes the result under reply_to's lock and
    // notifies reply_to's condition variable.
    return caller.wait_for_reply(*sent);
}

// On the caller's own queue: serves what others send to it until `sent` has its answer.
LRESULT ThreadQueue::wait_for_reply(SentMessage &sent) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (sent.result) return *sent.result;
        // Serving incoming sends while waiting lets two threads send to each other: A, waiting on
        // B, serves B's send to A, so neither waits forever.
        if (!sent_.empty()) {
            Sent next = std::move(sent_.front());
            sent_.pop_front();
            lock.unlock();
            serve(*next);
            lock.lock();
            continue;
        }
        watch_server_while_blocked();
        // Wakes on any notify of this queue, then rechecks from the top; spurious wakeups just
        // loop.
        changed_.wait(lock);
    }
}

void ThreadQueue::serve(SentMessage &sent) {
    reply(sent, dispatch(sent.hwnd, sent.message, sent.wparam, sent.lparam, true));
}

void ThreadQueue::reply(SentMessage &sent, LRESULT result) {
    ThreadQueue &sender = *sent.reply_to;
    {
        std::lock_guard lock(sender.mutex_);
        sent.result = result;
    }
    sender.changed_.notify_all();
}

void ThreadQueue::serve_sent() {
    for (;;) {
        Sent next;
        {
            std::lock_guard lock(mutex_);
            // One send is popped per pass and served without the lock, so sends arriving during a
            // dispatch are served in the same call.
            if (sent_.empty()) return;
            next = std::move(sent_.front());
            sent_.pop_front();
        }
        serve(*next);
    }
}

// Posted messages, then the quit, then input: everything that waits in this queue.
std::optional<MSG> ThreadQueue::take_queued(const MessageFilter &filter, const std::vector<HWND> &below, bool remove) {
    std::lock_guard lock(mutex_);
    const auto take_from = [&](std::deque<MSG> &queue) -> std::optional<MSG> {
        // Searches for the first message the filter takes, so a filtered take can skip older
        // messages of other windows.
        const auto found = std::find_if(queue.begin(), queue.end(), [&](const MSG &msg) { return filter.takes(msg, below); });
        if (found == queue.end()) return std::nullopt;
        MSG msg = *found;
        if (remove) queue.erase(found);
        return msg;
    };
    if (auto msg = take_from(posted_)) return msg;
    // The quit skips the filter, so every filter sees it once the posted messages pass it; its
    // time is the moment it is taken.
    if (quit_code_) {
        MSG quit{nullptr, WM_QUIT, static_cast<WPARAM>(*quit_code_), 0, GetTickCount(), POINT{0, 0}};
        // With remove false the quit stays pending and a later get returns it again.
        if (remove) quit_code_.reset();
        return quit;
    }
    return take_from(input_);
}

std::optional<MSG> ThreadQueue::returned(MSG msg) {
    last_time_ = msg.time;
    return msg;
}

std::optional<MSG> ThreadQueue::peek(const MessageFilter &filter, bool remove) {
    // Sends are served before anything is looked at, so they never wait behind queued messages.
    serve_sent();
    const auto hooks = process().hooks();
    std::vector<HWND> below;
    if (filter.hwnd && filter.hwnd != thread_messages_only && hooks->descendants) below = hooks->descendants(filter.hwnd);
    if (auto msg = take_queued(filter, below, remove)) return returned(*msg);
    // WM_PAINT is made up only when the filter's range takes it and the filter is not for thread
    // messages only; remove has no effect on it.
    if (filter.hwnd == thread_messages_only || !filter.takes_message(WM_PAINT)) return std::nullopt;
    if (!hooks->paint_candidate) return std::nullopt;
    if (HWND window = hooks->paint_candidate(filter.hwnd)) return returned(stamped(window, WM_PAINT, 0, 0));
    return std::nullopt;
}

MSG ThreadQueue::get(const MessageFilter &filter) {
    for (;;) {
        std::uint64_t seen;
        {
            std::lock_guard lock(mutex_);
            // The counter is read before peek, so anything arriving during peek leaves changes_
            // different and the wait returns at once: a post during the scan moves it from 5 to 6
            // and get rescans without sleeping.
            seen = changes_;
        }
        if (auto msg = peek(filter, true)) return *msg;
        watch_server_while_blocked();
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return changes_ != seen; });
    }
}

DWORD window_thread(HWND hwnd) {
    const auto hooks = process().hooks();
    return hooks->thread_of ? hooks->thread_of(hwnd) : 0;
}

namespace {

// The queue of the thread that owns hwnd; null when no live thread does.
std::shared_ptr<ThreadQueue> queue_of_thread(DWORD thread_id) {
    // The own thread goes through current, which makes its queue if needed; of_thread alone would
    // return null for a thread that has not used messages yet.
    if (thread_id == GetCurrentThreadId()) return ThreadQueue::current().shared_from_this();
    return ThreadQueue::of_thread(thread_id);
}

}  // namespace

DWORD post_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (!hwnd) {
        // The result of post is not checked, so a NULL hwnd always reports success.
        ThreadQueue::current().post(nullptr, message, wparam, lparam);
        return ERROR_SUCCESS;
    }
    const DWORD thread_id = window_thread(hwnd);
    if (thread_id == 0) return ERROR_INVALID_WINDOW_HANDLE;
    const auto queue = queue_of_thread(thread_id);
    // Both an unlisted thread and a closed queue come back as an invalid window.
    if (!queue || !queue->post(hwnd, message, wparam, lparam)) return ERROR_INVALID_WINDOW_HANDLE;
    return ERROR_SUCCESS;
}

DWORD post_thread_message(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam) {
    const auto queue = ThreadQueue::of_thread(thread_id);
    if (!queue || !queue->post(nullptr, message, wparam, lparam)) return ERROR_INVALID_THREAD_ID;
    return ERROR_SUCCESS;
}

SendOutcome send_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    const DWORD thread_id = window_thread(hwnd);
    if (thread_id == 0) return {0, ERROR_INVALID_WINDOW_HANDLE};
    const auto queue = queue_of_thread(thread_id);
    // A window whose thread has no live queue answers 0 with no error.
    if (!queue) return {0, ERROR_SUCCESS};
    return {queue->send(hwnd, message, wparam, lparam), ERROR_SUCCESS};
}

bool in_send_message() { return serving_other_thread; }

}  // namespace ce::gwes
