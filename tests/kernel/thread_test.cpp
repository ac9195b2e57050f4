/*
 * Exercises the thread, last-error, interlocked and tick-count calls of the Windows layer through
 * small gtest cases. Threads are started by start, which hands CreateThread a captureless routine
 * plus a pointer to a std::function that must outlive the thread, and UniqueHandle closes the
 * handles it owns at scope end. Tests that need a thread to stay running hold it on a manual-reset
 * event created unsignalled, then set it. Waits are bounded, so a stuck thread fails a check
 * instead of blocking, and wait results are compared through wait_name so failures print readable
 * names.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "windows.h"

namespace {

// Deleter for UniqueHandle, so each held handle is closed once when its owner is destroyed or
// reset; unique_ptr never calls it for a null pointer.
struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// Maps a wait result to its constant's name so a failed comparison prints a name instead of a bare
// number; any other value falls back to its decimal form.
std::string wait_name(DWORD result) {
    switch (result) {
        case WAIT_OBJECT_0: return "WAIT_OBJECT_0";
        case WAIT_TIMEOUT: return "WAIT_TIMEOUT";
        case WAIT_FAILED: return "WAIT_FAILED";
        default: return std::to_string(result);
    }
}

// Runs `body` on a thread of CreateThread; the body's result is the thread's exit code.
UniqueHandle start(std::function<DWORD()> &body, DWORD *thread_id = nullptr) {
    // A captureless lambda converts to the plain function pointer CreateThread needs; the
    // std::function arrives through the parameter, so body must stay alive and in place until the
    // thread returns.
    const auto routine = [](LPVOID parameter) -> DWORD { return (*static_cast<std::function<DWORD()> *>(parameter))(); };
    UniqueHandle thread(CreateThread(nullptr, 0, routine, &body, 0, thread_id));
    // A failed create only records a test failure and still returns the null handle to the caller.
    EXPECT_NE(thread.get(), nullptr) << "CreateThread failed, error " << GetLastError();
    return thread;
}

DWORD exit_code_of(HANDLE thread) {
    // Preset to a sentinel so a call that fails without writing shows an odd code rather than 0,
    // which would pass for a real exit code.
    DWORD code = 0xDEADBEEF;
    EXPECT_TRUE(GetExitCodeThread(thread, &code)) << "GetExitCodeThread failed, error " << GetLastError();
    return code;
}

TEST(Thread, HandleIsSignalledWithTheExitCodeWhenTheRoutineReturns) {
    for (const DWORD exit_code : {0u, 42u, 0xFFFFFFFEu}) {
        SCOPED_TRACE(exit_code);
        // Manual-reset and unsignalled, so the body blocks until SetEvent below and the
        // running-state checks cannot race the thread's end; the 10 s bound lets the thread finish
        // even if the set never comes.
        const UniqueHandle gate(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        std::function<DWORD()> body = [&] {
            WaitForSingleObject(gate.get(), 10'000);
            return exit_code;
        };
        const auto thread = start(body);

        // A zero timeout polls without blocking: WAIT_TIMEOUT means the handle is not yet
        // signalled.
        EXPECT_EQ(wait_name(WaitForSingleObject(thread.get(), 0)), wait_name(WAIT_TIMEOUT)) << "while running";
        EXPECT_EQ(exit_code_of(thread.get()), DWORD{STILL_ACTIVE}) << "while running";

        EXPECT_TRUE(SetEvent(gate.get()));
        EXPECT_EQ(wait_name(WaitForSingleObject(thread.get(), INFINITE)), wait_name(WAIT_OBJECT_0));
        // A second poll after the wait shows the handle stays signalled rather than being consumed
        // by the first wait.
        EXPECT_EQ(wait_name(WaitForSingleObject(thread.get(), 0)), wait_name(WAIT_OBJECT_0)) << "stays signalled";
        EXPECT_EQ(exit_code_of(thread.get()), exit_code);
    }
}

TEST(Thread, IdsAreNonZeroPerThreadAndMatchTheOutParameter) {
    DWORD inside_thread = 0;
    DWORD inside_process = 0;
    std::function<DWORD()> body = [&] {
        inside_thread = GetCurrentThreadId();
        inside_process = GetCurrentProcessId();
        return 0;
    };
    DWORD reported = 0;
    const auto thread = start(body, &reported);
    // Waiting first makes the body's writes to inside_thread and inside_process complete before
    // they are compared.
    ASSERT_EQ(wait_name(WaitForSingleObject(thread.get(), 10'000)), wait_name(WAIT_OBJECT_0));

    EXPECT_NE(GetCurrentThreadId(), 0u);
    EXPECT_EQ(GetCurrentThreadId(), GetCurrentThreadId());
    EXPECT_EQ(reported, inside_thread) << "the id CreateThread reported differs from the thread's own";
    EXPECT_NE(inside_thread, GetCurrentThreadId());
    // The thread runs in the same process, so both threads report the host's getpid.
    EXPECT_EQ(inside_process, static_cast<DWORD>(getpid()));
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
}

TEST(Thread, ClosingTheHandleLeavesTheThreadRunning) {
    const UniqueHandle gate(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const UniqueHandle finished(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::function<DWORD()> body = [&] {
        WaitForSingleObject(gate.get(), 10'000);
        SetEvent(finished.get());
        return 0;
    };
    // reset closes the only handle before the gate opens, so the thread must keep running with no
    // handle held; the finished event is then the only way to see it end.
    start(body).reset();
    EXPECT_TRUE(SetEvent(gate.get()));
    EXPECT_EQ(wait_name(WaitForSingleObject(finished.get(), 10'000)), wait_name(WAIT_OBJECT_0))
        << "the thread did not run to its end";
}

TEST(Thread, CreateThreadRefusesBadArguments) {
    const auto routine = [](LPVOID) -> DWORD { return 0; };
    struct Case {
        const char *name;
        LPTHREAD_START_ROUTINE routine;
        DWORD flags;
    };
    // A suspended start is refused the same way as an unknown flag bit: no handle and
    // ERROR_INVALID_PARAMETER.
    const Case cases[] = {
        {"no routine", nullptr, 0},
        {"suspended", routine, 0x4},
        {"unknown flag", routine, 0x80000000u},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared first so the check below proves the refused call itself set the error.
        SetLastError(ERROR_SUCCESS);
        DWORD id = 7;
        EXPECT_EQ(CreateThread(nullptr, 0, c.routine, nullptr, c.flags, &id), nullptr);
        EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
    }
}

TEST(Thread, GetExitCodeThreadRefusesBadArguments) {
    const UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    DWORD code = 0;
    // A null handle, the invalid-handle value and a live handle that is an event rather than a
    // thread must each fail with ERROR_INVALID_HANDLE.
    for (HANDLE handle : {HANDLE{nullptr}, INVALID_HANDLE_VALUE, event.get()}) {
        SCOPED_TRACE(handle);
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(GetExitCodeThread(handle, &code));
        EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});
    }

    std::function<DWORD()> body = [] { return DWORD{0}; };
    const auto thread = start(body);
    SetLastError(ERROR_SUCCESS);
    // A real thread handle with a null out-pointer is a different failure,
    // ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(GetExitCodeThread(thread.get(), nullptr));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
    // Lets the thread finish before body and its handle go out of scope.
    WaitForSingleObject(thread.get(), 10'000);
}

TEST(LastError, IsKeptPerThread) {
    // Set before the start, so a leak into the new thread would show as 1234 at its start instead
    // of 0.
    SetLastError(1234);
    DWORD seen_at_start = 0xDEADBEEF;
    std::function<DWORD()> body = [&] {
        seen_at_start = GetLastError();
        SetLastError(99);
        return GetLastError();
    };
    const auto thread = start(body);
    // Set again after start in case CreateThread changed this thread's error; the check below then
    // catches only a leak of the child's 99.
    SetLastError(1234);
    ASSERT_EQ(wait_name(WaitForSingleObject(thread.get(), 10'000)), wait_name(WAIT_OBJECT_0));
    EXPECT_EQ(GetLastError(), 1234u) << "another thread's SetLastError leaked into this one";
    EXPECT_EQ(seen_at_start, 0u) << "a new thread starts with no error";
    // The body returns its own GetLastError after setting 99, so this exit code proves the child's
    // value stayed in its slot.
    EXPECT_EQ(exit_code_of(thread.get()), 99u);
}

TEST(Interlocked, ReturnValuesAndStoredValues) {
    struct Case {
        const char *name;
        std::function<LONG(LONG volatile *)> call;
        LONG initial;
        LONG returned;
        LONG stored;
    };
    // Increment and decrement return the new value, the exchanges the old one; CompareExchange(v,
    // 9, 3) stores 9 only when *v is 3, so with 3 stored it swaps and with comparand 4 it leaves
    // 3.
    const Case cases[] = {
        {"Increment returns the new value", [](LONG volatile *v) { return InterlockedIncrement(v); }, 5, 6, 6},
        {"Increment wraps", [](LONG volatile *v) { return InterlockedIncrement(v); }, 0x7FFFFFFF, -0x7FFFFFFF - 1,
         -0x7FFFFFFF - 1},
        {"Decrement returns the new value", [](LONG volatile *v) { return InterlockedDecrement(v); }, 1, 0, 0},
        {"Decrement below zero", [](LONG volatile *v) { return InterlockedDecrement(v); }, 0, -1, -1},
        {"Exchange returns the old value", [](LONG volatile *v) { return InterlockedExchange(v, 9); }, 3, 3, 9},
        {"CompareExchange swaps on a match", [](LONG volatile *v) { return InterlockedCompareExchange(v, 9, 3); },
         3, 3, 9},
        {"CompareExchange keeps on a mismatch",
         [](LONG volatile *v) { return InterlockedCompareExchange(v, 9, 4); }, 3, 3, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh value per case, since each call both returns a value and stores one, and the two
        // are checked separately.
        LONG volatile value = c.initial;
        EXPECT_EQ(c.call(&value), c.returned) << "returned";
        EXPECT_EQ(value, c.stored) << "stored";
    }
}

// Several threads hammer one counter, and guard a plain one with a lock made of the calls;
// the thread sanitizer also checks that the calls order the plain accesses.
TEST(Interlocked, CountsStayExactUnderContention) {
    // 4 threads × 20,000 rounds give 80,000 guarded increments, while counter ends at 40,000
    // because each odd round undoes its increment.
    constexpr int thread_count = 4;
    constexpr int rounds = 20'000;
    LONG volatile counter = 0;
    LONG volatile lock = 0;
    long long guarded = 0;
    std::function<DWORD()> body = [&] {
        for (int i = 0; i < rounds; ++i) {
            InterlockedIncrement(&counter);
            if (i % 2) InterlockedDecrement(&counter);

            while (InterlockedCompareExchange(&lock, 1, 0) != 0) Sleep(0);
            // Only the thread that swapped lock from 0 to 1 reaches here, so the plain increment
            // never runs in two threads at once.
            ++guarded;
            // Exchange returns the previous value, which is still 1 only if no other thread
            // touched the lock while it was held.
            EXPECT_EQ(InterlockedExchange(&lock, 0), 1) << "the lock was released by someone else";
        }
        return 0;
    };
    std::vector<UniqueHandle> threads;
    for (int i = 0; i < thread_count; ++i) threads.push_back(start(body));
    for (const auto &thread : threads) {
        // A 60 s bound per thread turns a stuck spin lock into a failure instead of a hang.
        ASSERT_EQ(wait_name(WaitForSingleObject(thread.get(), 60'000)), wait_name(WAIT_OBJECT_0));
    }
    EXPECT_EQ(counter, thread_count * rounds / 2);
    EXPECT_EQ(guarded, thread_count * rounds);
}

TEST(Time, TickCountAdvancesAtLeastAsLongAsASleep) {
    Sleep(0);
    const DWORD before = GetTickCount();
    Sleep(20);
    const DWORD after = GetTickCount();
    // Unsigned subtraction keeps the difference right even if the tick count wraps between the two
    // reads.
    EXPECT_GE(after - before, 20u) << "GetTickCount went from " << before << " to " << after;
}

}  // namespace
