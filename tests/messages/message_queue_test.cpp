/*
 * Tests ThreadQueue directly. The tests cover the order in which peek takes sent, posted, quit,
 * input and paint messages, and how window, thread and range filters choose among them. They also
 * cover peeking without removal, when a blocked get asks the paint hook again, and two threads
 * sending to each other at once. Finally they check what sends and posts do once the queue's
 * thread has ended. ThreadQueue::current() belongs to the calling thread, so queue work runs on
 * threads from start_thread. FakeWindows logs dispatches and paint queries, which lets each test
 * compare the whole order with a table.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_windows.h"
#include "gwes/message_queue.h"

namespace {

using namespace message_test;
using ce::gwes::MessageFilter;
using ce::gwes::ThreadQueue;
using ce::gwes::thread_messages_only;

using Log = std::vector<std::string>;

// Takes messages with `filter` until the queue has nothing more, or gives WM_PAINT, which would come
// back for as long as the window is not painted.
Log drain(ThreadQueue &queue, const MessageFilter &filter = {}) {
    Log taken;
    while (auto msg = queue.peek(filter, true)) {
        taken.push_back(describe(msg));
        if (msg->message == WM_PAINT) break;
    }
    return taken;
}

TEST(MessageQueue, TakesSentThenPostedThenQuitThenInputThenPaint) {
    const HWND w1 = window(1), w2 = window(2);
    // Writes each dispatch into the shared log, so a sent message shows up as a procedure run
    // inside peek rather than as a returned message.
    FakeWindows fake([&fake](HWND hwnd, UINT message, WPARAM wparam, LPARAM) -> LRESULT {
        fake.note("dispatch " + describe(hwnd, message, wparam));
        return 42;
    });
    // Lives in a shared_ptr that the sender captures by value, so a sender left running by a
    // failed test never writes into a finished stack frame.
    auto sent_result = std::make_shared<std::atomic<LRESULT>>(0);
    std::future<void> sender;
    auto receiver = start_thread([&] {
        fake.create_here({w1, w2});
        ThreadQueue &queue = ThreadQueue::current();
        // Messages are posted out of class order: input first, and a thread post after the quit.
        // The expected log shows peek taking them by class: sent, then posted, then quit, then
        // input, then paint.
        queue.post_input(w1, 0x0200, 1, 0, POINT{});
        queue.post(w1, WM_USER + 1, 2, 0);
        queue.post_quit(7);
        queue.post(nullptr, WM_USER + 2, 3, 0);
        queue.post_input(w2, 0x0201, 4, 0, POINT{});
        fake.set_needs_paint(w2, true);
        // The send comes from another thread, which blocks in send_message until the receiver's
        // peek dispatches it.
        sender = start_thread([sent_result, w1] { *sent_result = ce::gwes::send_message(w1, WM_USER + 3, 5, 0).result; });
        // Waits until the send is queued, so the first peek cannot run before it arrives and
        // change the order.
        ASSERT_TRUE(eventually([&] { return queue.pending_sends() == 1; })) << "the sent message never arrived";
        while (auto msg = queue.peek({}, true)) {
            fake.note(describe(msg));
            // Clearing the flag lets the loop end: the next peek asks the hook again, finds
            // nothing and returns empty.
            if (msg->message == WM_PAINT) fake.set_needs_paint(msg->hwnd, false);  // as BeginPaint validates
        }
    });
    ASSERT_TRUE(finishes(receiver));
    ASSERT_TRUE(finishes(sender));

    // "paint?" appears only after the input is gone, so the hook is asked only once nothing else
    // matches. The second query is the final, empty peek.
    const Log expected = {
        "dispatch W1 0x0403 5",
        "W1 0x0401 2",
        "thread 0x0402 3",
        "thread 0x0012 7",
        "W1 0x0200 1",
        "W2 0x0201 4",
        "paint?",
        "W2 0x000f 0",
        "paint?",
    };
    EXPECT_EQ(fake.log(), expected);
    EXPECT_EQ(*sent_result, 42) << "the sender gets the window procedure's result";
}

TEST(MessageQueue, FiltersTakeTheFirstMatchAndLeaveTheRestInOrder) {
    const HWND w1 = window(1), w2 = window(2), w3 = window(3), w4 = window(4);
    // What the thread holds, in the order an unfiltered loop takes it. W3 is W2's parent and W4 its
    // grandparent; neither has messages of its own.
    const std::string quit = "thread 0x0012 5";
    // The unfiltered order that drain should find, minus whatever the filtered peek removed.
    const Log everything = {"W1 0x0401 0", "W2 0x0402 0", "thread 0x0403 0", quit, "W1 0x0200 0", "W2 0x000f 0"};
    struct Case {
        const char *name;
        MessageFilter filter;
        std::string taken;
        // When this is false, the quit is never posted, which shows what the filter takes once the
        // quit is not there to pass it.
        bool quit_posted = true;
    };
    // A quit passes any window or range filter and comes before input and paint. A parent or
    // grandparent filter matches a descendant's messages through the descendants hook.
    const Case cases[] = {
        {"anything", {nullptr, 0, 0}, "W1 0x0401 0"},
        {"one window", {w2, 0, 0}, "W2 0x0402 0"},
        {"a parent takes its child's messages", {w3, 0, 0}, "W2 0x0402 0"},
        {"and a grandparent", {w4, 0x0402, 0x0402}, "W2 0x0402 0"},
        {"thread messages only", {thread_messages_only, 0, 0}, "thread 0x0403 0"},
        {"a message range", {nullptr, 0x0402, 0x0403}, "W2 0x0402 0"},
        {"a range of input", {nullptr, 0x0200, 0x02ff}, "W1 0x0200 0", false},
        {"the quit passes a message range, before input", {nullptr, 0x0200, 0x02ff}, quit},
        {"the quit passes a window filter", {w1, WM_QUIT, WM_QUIT}, quit},
        {"the quit passes a window and a range", {w2, 0x0200, 0x02ff}, quit},
        {"painting of the filter's window", {w2, WM_PAINT, WM_PAINT}, "W2 0x000f 0", false},
        {"no painting for a window that needs none", {w1, WM_PAINT, WM_PAINT}, "none", false},
        {"no painting among thread messages", {thread_messages_only, WM_PAINT, WM_PAINT}, "none", false},
        {"a window with nothing in the range", {w2, 0x0200, 0x02ff}, "none", false},
        {"the quit before painting", {w2, WM_PAINT, WM_PAINT}, quit},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeWindows fake;
        std::optional<MSG> taken;
        Log left;
        auto thread = start_thread([&] {
            fake.create_here({w1, w2, w3, w4});
            fake.set_parent(w2, w3);
            fake.set_parent(w3, w4);
            ThreadQueue &queue = ThreadQueue::current();
            queue.post(w1, 0x0401, 0, 0);
            queue.post(w2, 0x0402, 0, 0);
            queue.post(nullptr, 0x0403, 0, 0);
            if (c.quit_posted) queue.post_quit(5);
            queue.post_input(w1, 0x0200, 0, 0, POINT{});
            fake.set_needs_paint(w2, true);
            // One filtered take, then an unfiltered drain of what is left, so the test checks both
            // the choice and the order left behind.
            taken = queue.peek(c.filter, true);
            left = drain(queue);
        });
        ASSERT_TRUE(finishes(thread));
        EXPECT_EQ(describe(taken), c.taken);
        Log expected_left = everything;
        if (!c.quit_posted) std::erase(expected_left, quit);
        // Taking WM_PAINT does not clear the flag, so drain still ends with it. A "none" result
        // leaves the list whole.
        if (taken && taken->message != WM_PAINT) std::erase(expected_left, c.taken);
        EXPECT_EQ(left, expected_left) << "the messages the filter did not take";
    }
}

TEST(MessageQueue, PeekWithoutRemoveLeavesTheMessageForTheNextPeek) {
    const HWND w1 = window(1);
    struct Step {
        bool remove;
        const char *expected;
    };
    // Peeks without removal keep returning the same message, a removing peek takes it, and after
    // the quit is taken nothing is left.
    const Step steps[] = {
        {false, "W1 0x0401 1"}, {false, "W1 0x0401 1"}, {true, "W1 0x0401 1"},     {false, "W1 0x0402 2"},
        {true, "W1 0x0402 2"},  {false, "thread 0x0012 4"}, {true, "thread 0x0012 4"}, {true, "none"},
    };
    FakeWindows fake;
    Log got;
    auto thread = start_thread([&] {
        fake.create_here({w1});
        ThreadQueue &queue = ThreadQueue::current();
        queue.post(w1, 0x0401, 1, 0);
        queue.post(w1, 0x0402, 2, 0);
        queue.post_quit(4);
        for (const Step &step : steps) got.push_back(describe(queue.peek({}, step.remove)));
    });
    ASSERT_TRUE(finishes(thread));
    Log expected;
    for (const Step &step : steps) expected.push_back(step.expected);
    EXPECT_EQ(got, expected);
}

TEST(MessageQueue, WaitingGetAsksThePaintHookAgainOnlyWhenWoken) {
    const HWND w1 = window(1);
    FakeWindows fake;
    std::promise<std::shared_ptr<ThreadQueue>> created;
    MSG got{};
    auto receiver = start_thread([&] {
        fake.create_here({w1});
        ThreadQueue &queue = ThreadQueue::current();
        // Gives the test thread its own handle, so it can wake the queue from outside.
        created.set_value(queue.shared_from_this());
        got = queue.get({});
    });
    const auto queue = created.get_future().get();
    // Waits until get has asked the hook once and found nothing, which means it is blocked
    // waiting.
    ASSERT_TRUE(eventually([&] { return fake.paint_queries() >= 1; })) << "GetMessage never asked the paint hook";
    fake.set_needs_paint(w1, true);
    // Only this wake makes get look again. A count above 2 would mean it polled the hook while
    // idle.
    EXPECT_TRUE(queue->wake());
    ASSERT_TRUE(finishes(receiver));
    EXPECT_EQ(describe(got), "W1 0x000f 0");
    EXPECT_EQ(fake.paint_queries(), 2) << "once as GetMessage started and once after the wake, never while idle";
}

// Sends `depth` messages back and forth: each answer is one more than the answer to the message it
// sends on, so both sides get `depth` only if every nested send came back.
LRESULT relay(HWND hwnd, UINT message, WPARAM depth, LPARAM) {
    // Depth 0 answers 0. Traced for depth 2: the first call sends 1 on, which sends 0 back, which
    // answers 0. That returns 0 + 1 = 1, and then 1 + 1 = 2.
    if (depth == 0) return 0;
    const HWND other = hwnd == window(1) ? window(2) : window(1);
    return ce::gwes::send_message(other, message, depth - 1, 0).result + 1;
}

TEST(MessageQueue, ThreadsSendingToEachOtherAtOnceBothGetAnswers) {
    constexpr WPARAM depth = 20;
    // Shared with the threads, which a timed-out test leaves behind.
    struct Shared {
        FakeWindows fake{relay};
        // Neither thread sends until both windows exist. Otherwise a send could reach a window
        // that was not created yet.
        std::latch both_have_windows{2};
        std::atomic<LRESULT> results[2] = {-1, -1};
    };
    auto shared = std::make_shared<Shared>();
    std::future<void> threads[2];
    for (int side = 0; side < 2; ++side) {
        threads[side] = start_thread([shared, side] {
            shared->fake.create_here({window(1 + side)});
            shared->both_have_windows.arrive_and_wait();
            // Side 0 owns W1 and sends to W2; side 1 does the reverse. Both block in a send at the
            // same time, so each must serve the other's nested sends while it waits, or neither
            // returns.
            shared->results[side] = ce::gwes::send_message(window(2 - side), WM_USER, depth, 0).result;
        });
    }
    ASSERT_TRUE(finishes(threads[0]) && finishes(threads[1])) << "the two senders are stuck";
    EXPECT_EQ(shared->results[0], static_cast<LRESULT>(depth));
    EXPECT_EQ(shared->results[1], static_cast<LRESULT>(depth));
}

TEST(MessageQueue, ThreadThatEndsReleasesItsSendersAndTakesNoMore) {
    const HWND w1 = window(1);
    auto dispatched = std::make_shared<std::atomic<int>>(0);
    FakeWindows fake([dispatched](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return ++*dispatched; });
    std::shared_ptr<ThreadQueue> queue;
    std::promise<void> created;
    // A joined std::thread rather than start_thread, because that future is ready before the
    // thread's own end drops its queue.
    std::thread target([&] {
        fake.create_here({w1});
        queue = ThreadQueue::current().shared_from_this();
        created.set_value();
        // Ends without serving the message sent meanwhile.
        EXPECT_TRUE(eventually([&] { return queue->pending_sends() == 1; })) << "the sent message never arrived";
    });
    created.get_future().wait();
    // -1 stays only if send_message never returns.
    auto waiting = std::make_shared<ce::gwes::SendOutcome>(ce::gwes::SendOutcome{-1, 0});
    auto sender = start_thread([waiting, w1] { *waiting = ce::gwes::send_message(w1, WM_USER, 0, 0); });
    target.join();
    ASSERT_TRUE(finishes(sender)) << "the sender still waits for a thread that ended";

    // The released sender gets 0 with no error, and the procedure never ran.
    EXPECT_EQ(waiting->result, 0);
    EXPECT_EQ(waiting->error, static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(ce::gwes::send_message(w1, WM_USER, 0, 0).result, 0) << "a send after the end";
    // A sender that found the queue just before its thread ended.
    auto late = std::make_shared<std::atomic<LRESULT>>(-1);
    // Uses the queue pointer taken while the thread lived. A send straight to that queue must
    // return at once.
    auto late_sender = start_thread([queue, late, w1] { *late = queue->send(w1, WM_USER, 0, 0); });
    ASSERT_TRUE(finishes(late_sender)) << "a send to the ended thread's queue still waits";
    EXPECT_EQ(*late, 0);
    EXPECT_EQ(*dispatched, 0) << "no window procedure ran for the ended thread";
    EXPECT_EQ(ThreadQueue::of_thread(queue->thread_id()), nullptr) << "the ended thread's queue is still listed";
    EXPECT_FALSE(queue->post(w1, WM_USER, 0, 0));
    EXPECT_FALSE(queue->wake());
    // w1 still has an owner in the fake, but that owner's queue is gone, so post_message reports
    // ERROR_INVALID_WINDOW_HANDLE.
    EXPECT_EQ(ce::gwes::post_message(w1, WM_USER, 0, 0), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

}  // namespace
