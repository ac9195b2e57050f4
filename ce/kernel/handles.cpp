#include "kernel/handles.h"

#include <chrono>
#include <unordered_map>
#include <utility>

#include "kernel/connection.h"

namespace ce {

DWORD Waitable::wait(DWORD timeout_ms) {
    if (timeout_ms != 0) watch_server_while_blocked();
    std::unique_lock lock(mutex_);
    const Ticket ticket = next_ticket_++;
    ++waiters_;
    const auto may_go = [&] { return try_acquire(ticket); };
    bool acquired = true;
    if (timeout_ms == INFINITE) {
        changed_.wait(lock, may_go);
    } else {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        acquired = changed_.wait_until(lock, deadline, may_go);
    }
    --waiters_;
    return acquired ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

std::size_t Waitable::waiting() const {
    return inspect([&] { return waiters_; });
}

bool Latch::set() {
    return change_state([&] { return set_locked(); });
}

bool Latch::is_set() const {
    return inspect([&] { return set_; });
}

bool Latch::try_acquire(Ticket) { return set_; }

bool Latch::set_locked() {
    if (set_) return false;
    set_ = true;
    return true;
}

bool ExitStatus::finish(DWORD exit_code) {
    return change_state([&] {
        if (!set_locked()) return false;
        exit_code_ = exit_code;
        return true;
    });
}

DWORD ExitStatus::exit_code() const {
    return inspect([&] { return is_set_locked() ? exit_code_ : STILL_ACTIVE; });
}

namespace {

class HandleTable {
public:
    HANDLE insert(std::shared_ptr<KernelObject> object) {
        std::lock_guard lock(mutex_);
        const std::uintptr_t value = next_;
        next_ += step;
        objects_.emplace(value, std::move(object));
        return reinterpret_cast<HANDLE>(value);
    }

    std::shared_ptr<KernelObject> lookup(HANDLE handle) const {
        std::lock_guard lock(mutex_);
        const auto found = objects_.find(reinterpret_cast<std::uintptr_t>(handle));
        return found == objects_.end() ? nullptr : found->second;
    }

    // The object comes back so that its last reference, and any work its destructor does,
    // is dropped outside the table's lock.
    std::shared_ptr<KernelObject> remove(HANDLE handle) {
        std::lock_guard lock(mutex_);
        const auto found = objects_.find(reinterpret_cast<std::uintptr_t>(handle));
        if (found == objects_.end()) return nullptr;
        auto object = std::move(found->second);
        objects_.erase(found);
        return object;
    }

private:
    // Values count up from well above NULL in steps of 4, so they look like the device's handles
    // and a stale handle never names a newer object.
    static constexpr std::uintptr_t first = 0x100;
    static constexpr std::uintptr_t step = 4;

    mutable std::mutex mutex_;
    std::uintptr_t next_ = first;
    std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> objects_;
};

// Threads of the program may still use handles while the process exits, so the table is never
// destroyed.
HandleTable &table() {
    union Storage {
        Storage() : table() {}
        ~Storage() {}
        HandleTable table;
    };
    static Storage storage;
    return storage.table;
}

}  // namespace

HANDLE insert_handle(std::shared_ptr<KernelObject> object) {
    if (!object) return nullptr;
    return table().insert(std::move(object));
}

std::shared_ptr<KernelObject> lookup_handle(HANDLE handle) { return table().lookup(handle); }

bool close_handle(HANDLE handle) { return table().remove(handle) != nullptr; }

}  // namespace ce

BOOL WINAPI CloseHandle(HANDLE hObject) {
    if (!ce::close_handle(hObject)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
