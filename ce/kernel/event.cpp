#include <map>
#include <string>

#include "kernel/connection.h"
#include "kernel/handles.h"
#include "kernel/text.h"

namespace ce {
namespace {

// A manual-reset event lets every waiter through while set; an auto-reset event lets one through
// and resets. Setting or pulsing releases waiters at that moment, even if the event is reset
// before they get to run.
class Event : public Waitable {
public:
    Event(bool manual_reset, bool initially_set) : manual_reset_(manual_reset), signalled_(initially_set) {}

    void set() {
        change_state([&] {
            if (manual_reset_) {
                signalled_ = true;
                released_below_ = next_ticket();
            } else if (!grant_to_waiter()) {
                signalled_ = true;
            }
        });
    }

    void reset() {
        change_state([&] { signalled_ = false; });
    }

    // Releases the threads waiting now (one of them for an auto-reset event) and leaves the event reset.
    void pulse() {
        change_state([&] {
            if (manual_reset_) {
                released_below_ = next_ticket();
            } else {
                grant_to_waiter();
            }
            signalled_ = false;
        });
    }

protected:
    bool try_acquire(Ticket ticket) override {
        if (manual_reset_) return signalled_ || ticket < released_below_;
        if (grants_ > 0 && ticket < granted_below_) {
            --grants_;
            return true;
        }
        if (signalled_) {
            signalled_ = false;
            return true;
        }
        return false;
    }

private:
    // Auto-reset: hands the signal straight to a thread already waiting, if one has none yet.
    bool grant_to_waiter() {
        if (waiters() <= grants_) return false;
        ++grants_;
        granted_below_ = next_ticket();
        return true;
    }

    const bool manual_reset_;
    bool signalled_;
    // Manual reset: waiters that started before the last set or pulse go.
    Ticket released_below_ = 0;
    // Auto reset: releases handed out and not yet taken, each for a waiter that started before
    // the last hand-out.
    std::size_t grants_ = 0;
    Ticket granted_below_ = 0;
};

// Named events are shared within the process; the names live as long as an event carries them.
class EventNames {
public:
    struct Found {
        std::shared_ptr<Event> event;
        bool existed;
    };

    Found open_or_create(const std::u16string &name, bool manual_reset, bool initially_set) {
        std::lock_guard lock(mutex_);
        std::erase_if(events_, [](const auto &entry) { return entry.second.expired(); });
        if (auto existing = events_[name].lock()) return {std::move(existing), true};
        auto event = std::make_shared<Event>(manual_reset, initially_set);
        events_[name] = event;
        return {std::move(event), false};
    }

private:
    std::mutex mutex_;
    std::map<std::u16string, std::weak_ptr<Event>> events_;
};

EventNames &event_names() {
    static EventNames names;
    return names;
}

enum class EventOp { set, reset, pulse };

bool modify_event(HANDLE handle, EventOp op) {
    const auto event = lookup_handle_as<Event>(handle);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    switch (op) {
        case EventOp::set: event->set(); break;
        case EventOp::reset: event->reset(); break;
        case EventOp::pulse: event->pulse(); break;
    }
    return true;
}

}  // namespace
}  // namespace ce

// Security attributes do not apply on the device. A named event is shared by the program's own
// threads only; another program asking for the same name gets an event of its own.
HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName) {
    if (ce::fault_active(u"event.create")) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return NULL;
    }
    const std::u16string name(ce::wide_view(lpName));
    std::shared_ptr<ce::Event> event;
    bool existed = false;
    if (name.empty()) {
        event = std::make_shared<ce::Event>(bManualReset != FALSE, bInitialState != FALSE);
    } else {
        auto found = ce::event_names().open_or_create(name, bManualReset != FALSE, bInitialState != FALSE);
        event = std::move(found.event);
        existed = found.existed;
    }
    HANDLE handle = ce::insert_handle(std::move(event));
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

BOOL WINAPI EventModify(HANDLE hEvent, DWORD func) {
    switch (func) {
        case EVENT_SET: return ce::modify_event(hEvent, ce::EventOp::set);
        case EVENT_RESET: return ce::modify_event(hEvent, ce::EventOp::reset);
        case EVENT_PULSE: return ce::modify_event(hEvent, ce::EventOp::pulse);
        default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
    }
}

BOOL WINAPI SetEvent(HANDLE hEvent) { return EventModify(hEvent, EVENT_SET); }

BOOL WINAPI ResetEvent(HANDLE hEvent) { return EventModify(hEvent, EVENT_RESET); }

BOOL WINAPI PulseEvent(HANDLE hEvent) { return EventModify(hEvent, EVENT_PULSE); }
