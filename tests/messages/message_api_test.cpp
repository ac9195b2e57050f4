/*
 * Tests the Win32-style message calls against the FakeWindows window layer: GetMessageW,
 * PeekMessageW, PostMessageW, PostThreadMessageW and SendMessageW. Each loop that could block runs
 * on a thread from start_thread, so a hang makes the test fail after kPatience instead of stopping
 * the run. The tests cover where the quit falls among posted messages, waking a thread blocked in
 * GetMessageW and the time stamped on its messages, and which thread runs the procedure for a
 * send. They also check the result and last error each call gives for bad arguments.
 */
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <string>
#include <vector>

#include "fake_windows.h"
#include "windows.h"

namespace {

using namespace message_test;

using Log = std::vector<std::string>;

// The message posted after PostQuitMessage still comes out before the quit. GetMessageW then
// returns 0 with WM_QUIT (0x0012) and the exit code 3 in wParam.
TEST(MessageCalls, GetMessageReturnsZeroForTheQuitAfterThePostedMessages) {
    FakeWindows fake;
    Log got;
    // Starts at -1, so the check also shows whether the final peek ran at all.
    BOOL peek_after_quit = -1;
    auto thread = start_thread([&] {
        PostMessageW(nullptr, WM_USER, 1, 0);
        PostQuitMessage(3);
        PostMessageW(nullptr, WM_USER + 1, 2, 0);
        MSG msg;
        BOOL result;
        while ((result = GetMessageW(&msg, nullptr, 0, 0)) > 0) got.push_back(describe(msg.hwnd, msg.message, msg.wParam));
        got.push_back(describe(msg.hwnd, msg.message, msg.wParam) + " -> " + std::to_string(result));
        // A second take after the quit must find nothing.
        peek_after_quit = PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
    });
    ASSERT_TRUE(finishes(thread));
    const Log expected = {"thread 0x0400 1", "thread 0x0401 2", "thread 0x0012 3 -> 0"};
    EXPECT_EQ(got, expected);
    EXPECT_EQ(peek_after_quit, FALSE) << "the quit is taken once";
}

TEST(MessageCalls, PostThreadMessageWakesTheThreadWaitingInGetMessage) {
    FakeWindows fake;
    std::promise<DWORD> ready;
    Log got;
    std::vector<DWORD> times;
    auto receiver = start_thread([&] {
        MSG msg;
        // Creates the queue before the thread id is handed out, so the posts below find a queue.
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // makes the thread's queue
        ready.set_value(GetCurrentThreadId());
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            got.push_back(describe(msg.hwnd, msg.message, msg.wParam));
            times.push_back(msg.time);
        }
        got.push_back(describe(msg.hwnd, msg.message, msg.wParam));
    });
    const DWORD receiver_id = ready.get_future().get();
    // before and after bracket the posts. A time taken only when the receiver later takes a
    // message could fall after `after`.
    const DWORD before = GetTickCount();
    EXPECT_TRUE(PostThreadMessageW(receiver_id, WM_USER + 1, 1, 0));
    EXPECT_TRUE(PostThreadMessageW(receiver_id, WM_USER + 2, 2, 0));
    // WM_QUIT posted as an ordinary thread message still ends the loop, and its wParam 4 is kept.
    EXPECT_TRUE(PostThreadMessageW(receiver_id, WM_QUIT, 4, 0));
    const DWORD after = GetTickCount();
    ASSERT_TRUE(finishes(receiver));

    const Log expected = {"thread 0x0401 1", "thread 0x0402 2", "thread 0x0012 4"};
    EXPECT_EQ(got, expected);
    for (DWORD time : times) {
        EXPECT_TRUE(before <= time && time <= after) << "time " << time << " outside [" << before << ", " << after << "]";
    }
}

TEST(MessageCalls, SendMessageRunsTheProcedureOnTheWindowsThread) {
    // Worked answers for wParam 7: on `there`, 7 + 1000 + 100 = 1107, because the server thread
    // runs it as a send from another thread. On `here`, 7 + 1000 = 1007, because it runs directly
    // on this thread. On `queueless`, the procedure does not run and the answer is 0.
    const HWND here = window(1), there = window(2), queueless = window(3);
    // The answer tells where and how the procedure ran: +1000 on the window's own thread, +100 when
    // InSendMessage says another thread sent it.
    FakeWindows fake([](HWND hwnd, UINT, WPARAM wparam, LPARAM) -> LRESULT {
        const bool own_thread = ce::gwes::window_thread(hwnd) == GetCurrentThreadId();
        return static_cast<LRESULT>(wparam) + (own_thread ? 1000 : 0) + (InSendMessage() ? 100 : 0);
    });
    fake.create_here({here});

    std::promise<DWORD> server_ready;
    auto server = start_thread([&] {
        fake.create_here({there});
        server_ready.set_value(GetCurrentThreadId());
        MSG msg;
        // The server only pumps. Sends from the test thread are served while it waits in
        // GetMessageW.
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        }
    });
    const DWORD server_id = server_ready.get_future().get();

    // A live thread that never touches messages.
    std::promise<DWORD> bystander_ready;
    std::promise<void> release_bystander;
    // A plain joined thread, which stays alive without ever making a queue.
    std::thread bystander([&] {
        bystander_ready.set_value(GetCurrentThreadId());
        release_bystander.get_future().wait();
    });
    fake.create_on(queueless, bystander_ready.get_future().get());

    struct Case {
        const char *name;
        HWND hwnd;
        LRESULT expected;
    };
    const Case cases[] = {
        {"a window of another thread", there, 1107},
        {"a window of this thread", here, 1007},
        {"a window whose thread has no queue", queueless, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SendMessageW(c.hwnd, WM_USER, 7, 0), c.expected) << c.name;
    }

    release_bystander.set_value();
    bystander.join();
    // The quit ends the server's loop so that its future becomes ready.
    EXPECT_TRUE(PostThreadMessageW(server_id, WM_QUIT, 0, 0));
    ASSERT_TRUE(finishes(server));
}

TEST(MessageCalls, BadArgumentsFailWithTheirErrors) {
    FakeWindows fake;
    const HWND unknown = window(8);
    struct Case {
        const char *name;
        std::function<LRESULT()> call;
        LRESULT expected;
        DWORD error;
    };
    const Case cases[] = {
        {"PostMessageW to an unknown window", [&] { return PostMessageW(unknown, WM_USER, 0, 0); }, FALSE,
         ERROR_INVALID_WINDOW_HANDLE},
        {"PostThreadMessageW to no thread", [] { return PostThreadMessageW(0, WM_USER, 0, 0); }, FALSE,
         ERROR_INVALID_THREAD_ID},
        {"SendMessageW to an unknown window", [&] { return SendMessageW(unknown, WM_USER, 0, 0); }, 0,
         ERROR_INVALID_WINDOW_HANDLE},
        {"GetMessageW without a MSG", [] { return GetMessageW(nullptr, nullptr, 0, 0); }, -1, ERROR_INVALID_PARAMETER},
        {"GetMessageW filtered on an unknown window",
         [&] {
             MSG msg;
             return GetMessageW(&msg, unknown, 0, 0);
         },
         -1, ERROR_INVALID_WINDOW_HANDLE},
        {"PeekMessageW filtered on an unknown window",
         [&] {
             MSG msg;
             return PeekMessageW(&msg, unknown, 0, 0, PM_REMOVE);
         },
         FALSE, ERROR_INVALID_WINDOW_HANDLE},
    };
    for (const Case &c : cases) {
        // Clears the last error, so an error left by an earlier case cannot satisfy this one.
        SetLastError(0);
        EXPECT_EQ(c.call(), c.expected) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
}

}  // namespace
