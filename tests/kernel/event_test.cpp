/*
 * Tests the event calls (CreateEventW, SetEvent, ResetEvent, PulseEvent, EventModify),
 * WaitForSingleObject and CloseHandle. make_event wraps a new event in a UniqueHandle that closes
 * it on scope exit. eventually polls a condition for up to 10 s. waiting_on reads how many threads
 * are blocked on a handle's Waitable object, which lets a test wait until threads really block
 * before it signals. The tests cover the state after calls with nobody waiting, which waiting
 * threads a call releases, timeouts, closing a handle during a wait, bad handles and their error
 * codes, named events, and handle values.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kernel/handles.h"
#include "windows.h"

namespace {

using namespace std::chrono_literals;

struct HandleCloser {
    // unique_ptr never calls its deleter for a null pointer, so a failed create is not closed.
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

UniqueHandle make_event(bool manual_reset, bool initially_set) {
    UniqueHandle event(CreateEventW(nullptr, manual_reset, initially_set, nullptr));
    // EXPECT rather than ASSERT, because gtest's ASSERT can only be used in functions returning
    // void; on failure a null handle is still returned.
    EXPECT_NE(event.get(), nullptr) << "CreateEventW failed, error " << GetLastError();
    return event;
}

// Polls until `done` holds; false when it still does not after 10 s.
bool eventually(const std::function<bool()> &done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Polls every millisecond until the condition holds or the deadline passes.
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

std::size_t waiting_on(HANDLE handle) { return ce::lookup_handle_as<ce::Waitable>(handle)->waiting(); }

// Turns wait results into names, so failing comparisons print readable values.
std::string wait_name(DWORD result) {
    switch (result) {
        case WAIT_OBJECT_0: return "WAIT_OBJECT_0";
        case WAIT_TIMEOUT: return "WAIT_TIMEOUT";
        case WAIT_FAILED: return "WAIT_FAILED";
        default: return std::to_string(result);
    }
}

using EventCall = BOOL (*)(HANDLE);
// Non-capturing lambdas convert to EventCall, so EventModify with a fixed function code fits in
// the same call lists as SetEvent.
const EventCall modify_set = [](HANDLE h) { return EventModify(h, EVENT_SET); };
const EventCall modify_reset = [](HANDLE h) { return EventModify(h, EVENT_RESET); };
const EventCall modify_pulse = [](HANDLE h) { return EventModify(h, EVENT_PULSE); };

// Each case applies its calls to a fresh event with nobody waiting, then waits on it twice
// without blocking: the second wait shows whether the first consumed the signal.
struct StateCase {
    const char *name;
    bool manual_reset;
    bool initially_set;
    std::vector<EventCall> calls;
    DWORD first_wait;
    DWORD second_wait;
};

TEST(Event, StateAfterCallsWithNobodyWaiting) {
    // With nobody waiting, an auto-reset event is consumed by the first wait, a second SetEvent
    // adds nothing, and a pulse leaves the event reset even if it started set.
    const StateCase cases[] = {
        {"manual, initially set", true, true, {}, WAIT_OBJECT_0, WAIT_OBJECT_0},
        {"auto, initially set", false, true, {}, WAIT_OBJECT_0, WAIT_TIMEOUT},
        {"manual, initially reset", true, false, {}, WAIT_TIMEOUT, WAIT_TIMEOUT},
        {"auto, initially reset", false, false, {}, WAIT_TIMEOUT, WAIT_TIMEOUT},
        {"manual, set", true, false, {SetEvent}, WAIT_OBJECT_0, WAIT_OBJECT_0},
        {"auto, set", false, false, {SetEvent}, WAIT_OBJECT_0, WAIT_TIMEOUT},
        {"auto, set twice", false, false, {SetEvent, SetEvent}, WAIT_OBJECT_0, WAIT_TIMEOUT},
        {"manual, set then reset", true, false, {SetEvent, ResetEvent}, WAIT_TIMEOUT, WAIT_TIMEOUT},
        {"auto, set then reset", false, false, {SetEvent, ResetEvent}, WAIT_TIMEOUT, WAIT_TIMEOUT},
        {"manual, pulse", true, false, {PulseEvent}, WAIT_TIMEOUT, WAIT_TIMEOUT},
        {"auto, pulse", false, false, {PulseEvent}, WAIT_TIMEOUT, WAIT_TIMEOUT},
        {"manual, initially set, pulse", true, true, {PulseEvent}, WAIT_TIMEOUT, WAIT_TIMEOUT},
        {"auto, initially set, pulse", false, true, {PulseEvent}, WAIT_TIMEOUT, WAIT_TIMEOUT},
        {"manual, EVENT_SET", true, false, {modify_set}, WAIT_OBJECT_0, WAIT_OBJECT_0},
        {"auto, EVENT_SET", false, false, {modify_set}, WAIT_OBJECT_0, WAIT_TIMEOUT},
        {"manual, initially set, EVENT_RESET", true, true, {modify_reset}, WAIT_TIMEOUT, WAIT_TIMEOUT},
        {"manual, initially set, EVENT_PULSE", true, true, {modify_pulse}, WAIT_TIMEOUT, WAIT_TIMEOUT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto event = make_event(c.manual_reset, c.initially_set);
        for (const auto call : c.calls) EXPECT_TRUE(call(event.get())) << "call failed, error " << GetLastError();
        // A timeout of 0 turns the wait into a non-blocking test of the state.
        EXPECT_EQ(wait_name(WaitForSingleObject(event.get(), 0)), wait_name(c.first_wait)) << "first wait";
        EXPECT_EQ(wait_name(WaitForSingleObject(event.get(), 0)), wait_name(c.second_wait)) << "second wait";
    }
}

// Threads blocked on an event, counting those that got through.
class Waiters {
public:
    // Results start as WAIT_FAILED, so a thread that never returned is visible. Each thread writes
    // only its own slot, and results are read only after join.
    Waiters(HANDLE event, std::size_t count) : results_(count, WAIT_FAILED) {
        for (std::size_t i = 0; i < count; ++i) {
            threads_.emplace_back([this, event, i] {
                // The 10 s timeout ends a wait that is never released with WAIT_TIMEOUT instead of
                // hanging the test.
                results_[i] = WaitForSingleObject(event, 10'000);
                // Counted after the result is stored, so returned() never counts a thread whose
                // result is still unwritten.
                ++returned_;
            });
        }
    }

    void join() {
        for (auto &thread : threads_) thread.join();
    }

    std::size_t returned() const { return returned_; }
    const std::vector<DWORD> &results() const { return results_; }

private:
    std::vector<DWORD> results_;
    std::atomic<std::size_t> returned_ = 0;
    // Declared last so it is destroyed first: jthread joins in its destructor, before results_ and
    // returned_, which the threads write, are destroyed.
    std::vector<std::jthread> threads_;
};

// Three threads wait; the calls run at once, then exactly `released` of the threads may go.
// The rest are let go one SetEvent each, after which nothing may be left signalled.
struct ReleaseCase {
    const char *name;
    bool manual_reset;
    std::vector<EventCall> calls;
    std::size_t released;
};

TEST(Event, ReleasesExactlyTheThreadsWaitingAtTheCall) {
    // A pulse or a set releases threads already blocked, even when the reset follows at once: a
    // manual event releases all three and an auto event releases one per call.
    const ReleaseCase cases[] = {
        {"manual, pulse", true, {PulseEvent}, 3},
        {"auto, pulse", false, {PulseEvent}, 1},
        {"auto, pulse twice", false, {PulseEvent, PulseEvent}, 2},
        {"manual, set then reset at once", true, {SetEvent, ResetEvent}, 3},
        {"auto, set then reset at once", false, {SetEvent, ResetEvent}, 1},
        {"auto, set twice", false, {SetEvent, SetEvent}, 2},
    };
    constexpr std::size_t thread_count = 3;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto event = make_event(c.manual_reset, false);
        Waiters waiters(event.get(), thread_count);
        // All three threads must be blocked before the calls, or a thread arriving late would see
        // a different state.
        ASSERT_TRUE(eventually([&] { return waiting_on(event.get()) == thread_count; }))
            << "expected " << thread_count << " threads waiting, saw " << waiting_on(event.get());

        for (const auto call : c.calls) EXPECT_TRUE(call(event.get()));
        // Both counts must settle: exactly released threads returned, and the rest are still
        // blocked.
        EXPECT_TRUE(eventually([&] {
            return waiters.returned() == c.released && waiting_on(event.get()) == thread_count - c.released;
        })) << "expected " << c.released << " released, saw " << waiters.returned() << " returned and "
            << waiting_on(event.get()) << " still waiting";

        // A thread arriving now finds the event reset.
        EXPECT_EQ(wait_name(WaitForSingleObject(event.get(), 0)), wait_name(WAIT_TIMEOUT)) << "late waiter";

        // Releases the remaining threads with one SetEvent each; this runs zero times when all
        // three were already released.
        for (std::size_t i = c.released; i < thread_count; ++i) EXPECT_TRUE(SetEvent(event.get()));
        waiters.join();
        for (const DWORD result : waiters.results()) EXPECT_EQ(wait_name(result), wait_name(WAIT_OBJECT_0));
        // If a call had released an extra thread, one of these SetEvent calls would find nobody
        // waiting and leave the event set.
        EXPECT_EQ(wait_name(WaitForSingleObject(event.get(), 0)), wait_name(WAIT_TIMEOUT))
            << "a signal was left over: more threads were released than expected";
    }
}

TEST(Event, WaitTimesOutAfterAtLeastTheTimeGiven) {
    const auto event = make_event(true, false);
    // Each timeout is in milliseconds, and the check is only a lower bound on the time elapsed.
    for (const DWORD timeout : {0u, 1u, 30u}) {
        SCOPED_TRACE(timeout);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(wait_name(WaitForSingleObject(event.get(), timeout)), wait_name(WAIT_TIMEOUT));
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_GE(elapsed, std::chrono::milliseconds(timeout))
            << "returned after " << std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() << " us";
    }
}

TEST(Event, InfiniteWaitEndsWhenAnotherThreadSetsTheEvent) {
    const auto event = make_event(false, false);
    std::atomic<DWORD> result = WAIT_FAILED;
    std::jthread waiter([&] { result = WaitForSingleObject(event.get(), INFINITE); });
    // Waiting until the thread is blocked makes sure SetEvent lands during the infinite wait
    // rather than before it.
    ASSERT_TRUE(eventually([&] { return waiting_on(event.get()) == 1; })) << "the waiter never started waiting";
    EXPECT_TRUE(SetEvent(event.get()));
    waiter.join();
    EXPECT_EQ(wait_name(result), wait_name(WAIT_OBJECT_0));
}

TEST(Event, ClosingAHandleDuringAWaitLeavesTheObjectAlive) {
    HANDLE first = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(first, nullptr);
    // A second handle to the same object, so closing first still leaves the object referenced.
    const UniqueHandle second(ce::insert_handle(ce::lookup_handle(first)));
    std::atomic<DWORD> result = WAIT_FAILED;
    std::jthread waiter([&] { result = WaitForSingleObject(first, 10'000); });
    // The waiter count is read through second, since first is about to be closed.
    ASSERT_TRUE(eventually([&] { return waiting_on(second.get()) == 1; })) << "the waiter never started waiting";

    // The handle being waited on is closed mid-wait, yet a set through second still ends the wait
    // with WAIT_OBJECT_0.
    EXPECT_TRUE(CloseHandle(first));
    EXPECT_TRUE(SetEvent(second.get()));
    waiter.join();
    EXPECT_EQ(wait_name(result), wait_name(WAIT_OBJECT_0));
}

TEST(Event, BadHandlesFailWithInvalidHandle) {
    HANDLE closed = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    ASSERT_TRUE(CloseHandle(closed));
    // A Latch is a kernel object but not an event.
    const UniqueHandle latch(ce::insert_handle(std::make_shared<ce::Latch>()));

    struct Bad {
        const char *name;
        HANDLE handle;
        bool is_object;  // names a kernel object that is not an event
    };
    const Bad handles[] = {
        {"NULL", nullptr, false},
        {"INVALID_HANDLE_VALUE", INVALID_HANDLE_VALUE, false},
        {"never handed out", reinterpret_cast<HANDLE>(std::uintptr_t{0x7ffff0}), false},
        {"closed", closed, false},
        {"not an event", latch.get(), true},
    };
    struct Call {
        const char *name;
        std::function<bool(HANDLE)> fails;
        bool works_on_any_object;
    };
    const Call calls[] = {
        {"SetEvent", [](HANDLE h) { return SetEvent(h) == FALSE; }, false},
        {"ResetEvent", [](HANDLE h) { return ResetEvent(h) == FALSE; }, false},
        {"PulseEvent", [](HANDLE h) { return PulseEvent(h) == FALSE; }, false},
        {"EventModify", [](HANDLE h) { return EventModify(h, EVENT_SET) == FALSE; }, false},
        {"WaitForSingleObject", [](HANDLE h) { return WaitForSingleObject(h, 0) == WAIT_FAILED; }, true},
        {"CloseHandle", [](HANDLE h) { return CloseHandle(h) == FALSE; }, true},
    };
    for (const auto &call : calls) {
        for (const auto &bad : handles) {
            // WaitForSingleObject and CloseHandle accept any kernel object, so the Latch handle is
            // not a bad handle for them and is skipped.
            if (bad.is_object && call.works_on_any_object) continue;
            SCOPED_TRACE(std::string(call.name) + " on " + bad.name);
            // Clearing the last error first shows that the failing call set ERROR_INVALID_HANDLE
            // itself.
            SetLastError(ERROR_SUCCESS);
            EXPECT_TRUE(call.fails(bad.handle)) << "expected the call to fail";
            EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});
        }
    }
}

TEST(Event, EventModifyRefusesAnUnknownFunction) {
    const auto event = make_event(true, false);
    // Each of these function values must be refused with ERROR_INVALID_PARAMETER.
    for (const DWORD func : {0u, 4u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(func);
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(EventModify(event.get(), func));
        EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
    }
    // The refused calls must leave the manual event reset as it was created.
    EXPECT_EQ(wait_name(WaitForSingleObject(event.get(), 0)), wait_name(WAIT_TIMEOUT)) << "the event changed";
}

TEST(Event, SameNameOpensTheSameEventWhileOneIsOpen) {
    // A nonzero error beforehand shows that creating a new name sets ERROR_SUCCESS itself.
    SetLastError(ERROR_INVALID_FUNCTION);
    UniqueHandle first(CreateEventW(nullptr, TRUE, FALSE, L"calibration done"));
    ASSERT_NE(first.get(), nullptr);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_SUCCESS});

    const UniqueHandle second(CreateEventW(nullptr, FALSE, TRUE, L"calibration done"));
    ASSERT_NE(second.get(), nullptr);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_ALREADY_EXISTS});
    // Distinct handle values that name the same event.
    EXPECT_NE(first.get(), second.get());
    // The second create asked for an initially set event; the existing event keeps its reset
    // state.
    EXPECT_EQ(wait_name(WaitForSingleObject(second.get(), 0)), wait_name(WAIT_TIMEOUT))
        << "opening an existing event must not apply the new initial state";
    EXPECT_TRUE(SetEvent(first.get()));
    // A set through first is seen through second, so both handles reach one object.
    EXPECT_EQ(wait_name(WaitForSingleObject(second.get(), 0)), wait_name(WAIT_OBJECT_0));

    // Names are compared case-sensitively, so this creates a new, separate event.
    const UniqueHandle other(CreateEventW(nullptr, TRUE, FALSE, L"Calibration done"));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_SUCCESS}) << "names differing in case are different events";
    EXPECT_EQ(wait_name(WaitForSingleObject(other.get(), 0)), wait_name(WAIT_TIMEOUT));
}

TEST(Event, NameIsFreedWithItsLastHandle) {
    UniqueHandle first(CreateEventW(nullptr, TRUE, TRUE, L"short lived"));
    ASSERT_NE(first.get(), nullptr);
    // Closing the only handle frees the name.
    first.reset();
    const UniqueHandle again(CreateEventW(nullptr, TRUE, FALSE, L"short lived"));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_SUCCESS});
    // The new event starts reset, while the old one started set, so a successful wait would mean
    // the old event came back.
    EXPECT_EQ(wait_name(WaitForSingleObject(again.get(), 0)), wait_name(WAIT_TIMEOUT)) << "got the old event back";
}

TEST(Handles, ValuesAreNeverNullInvalidOrReused) {
    std::vector<HANDLE> seen;
    for (int round = 0; round < 4; ++round) {
        HANDLE handle = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        ASSERT_NE(handle, nullptr);
        EXPECT_NE(handle, INVALID_HANDLE_VALUE);
        // Every handle value is a multiple of 4.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(handle) % 4, 0u) << "handle " << handle;
        // Values of closed handles do not come back in later rounds.
        for (HANDLE earlier : seen) EXPECT_NE(handle, earlier) << "a closed handle's value came back";
        seen.push_back(handle);
        EXPECT_TRUE(CloseHandle(handle));
    }
}

}  // namespace
