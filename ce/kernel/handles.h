// The process's kernel objects and the handle table that names them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "winbase.h"
#include "winerror.h"

namespace ce {

// Anything a HANDLE can name.
class KernelObject {
public:
    KernelObject() = default;
    KernelObject(const KernelObject &) = delete;
    KernelObject &operator=(const KernelObject &) = delete;
    virtual ~KernelObject() = default;
};

// An object threads can wait on. Subclasses keep their state under the object's lock and decide,
// waiter by waiter, whether it may go.
class Waitable : public KernelObject {
public:
    // WAIT_OBJECT_0 once the object lets this thread go, WAIT_TIMEOUT after timeout_ms
    // (INFINITE waits for good). Time-outs run on the monotonic clock.
    DWORD wait(DWORD timeout_ms);

    // Threads inside wait() right now, including those released but not yet returned.
    std::size_t waiting() const;

protected:
    // Waiters are numbered in the order they start waiting, so an object can release exactly
    // the threads that were waiting when something happened.
    using Ticket = std::uint64_t;

    // Under the lock: whether the waiter holding `ticket` may go. An object that resets on
    // release consumes its signal here.
    virtual bool try_acquire(Ticket ticket) = 0;

    // Runs `change` under the lock, then wakes every waiter to look again.
    template <class Change>
    auto change_state(Change &&change) {
        struct Notify {
            std::condition_variable &cv;
            ~Notify() { cv.notify_all(); }
        } notify{changed_};
        std::lock_guard lock(mutex_);
        return change();
    }

    // Runs `read` under the lock.
    template <class Read>
    auto inspect(Read &&read) const {
        std::lock_guard lock(mutex_);
        return read();
    }

    // Under the lock: every waiter so far holds a ticket below this.
    Ticket next_ticket() const { return next_ticket_; }
    // Under the lock: threads inside wait().
    std::size_t waiters() const { return waiters_; }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Ticket next_ticket_ = 0;
    std::size_t waiters_ = 0;
};

// Signalled once, then for good: the end of a thread or of a process.
class Latch : public Waitable {
public:
    // False when the latch was already set.
    bool set();
    bool is_set() const;

protected:
    bool try_acquire(Ticket ticket) override;
    // Under the lock: sets the latch, false when it already was.
    bool set_locked();
    bool is_set_locked() const { return set_; }

private:
    bool set_ = false;
};

// A latch carrying the exit code of what it stands for.
class ExitStatus : public Latch {
public:
    // Records the exit code and sets the latch; only the first call counts.
    bool finish(DWORD exit_code);
    // STILL_ACTIVE until finished.
    DWORD exit_code() const;

private:
    DWORD exit_code_ = STILL_ACTIVE;
};

// The process-wide handle table. Handle values are never NULL or INVALID_HANDLE_VALUE and are not
// handed out again after a close. A looked-up object stays alive as long as the caller holds it,
// whatever happens to the handle meanwhile.
// NULL for a null object.
HANDLE insert_handle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> lookup_handle(HANDLE handle);
// False for a handle the table does not hold.
bool close_handle(HANDLE handle);

// Null when the handle is unknown or names an object of another kind.
template <class T>
std::shared_ptr<T> lookup_handle_as(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(lookup_handle(handle));
}

}  // namespace ce
