/*
 * Checks that TranslateMessage turns key presses into WM_CHAR characters using Control as it was
 * at each press, not when the press is read. characters() posts every press to a fake window's
 * queue before reading any, then drains the queue on the same thread. Each key message is
 * translated and each WM_CHAR is collected. The test compares the characters made for each case
 * and checks that Control is up afterwards.
 */
#include <gtest/gtest.h>

#include <vector>

#include "fake_windows.h"
#include "windows.h"

namespace {

using namespace message_test;

struct Press {
    UINT message;
    WPARAM vk;
};
Press down(WPARAM vk) { return {WM_KEYDOWN, vk}; }
Press up(WPARAM vk) { return {WM_KEYUP, vk}; }

// Queues the presses as input, all of them before the thread takes the first (as the event stream
// does when keys come faster than the program reads them), then takes each and translates it. The
// characters made, in order.
std::vector<int> characters(const std::vector<Press> &presses) {
    FakeWindows fake;
    std::vector<int> made;
    auto thread = start_thread([&] {
        fake.create_here({window(1)});
        for (const Press &p : presses)
            ce::gwes::ThreadQueue::current().post_input(window(1), p.message, p.vk, 1, POINT{0, 0});
        MSG msg;
        // PM_REMOVE drains the queue without blocking; a WM_CHAR made by TranslateMessage lands in
        // the same queue, so a later pass collects it, and the loop ends only when nothing is
        // left.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_CHAR)
                made.push_back(static_cast<int>(msg.wParam));
            else
                TranslateMessage(&msg);
        }
    });
    EXPECT_TRUE(finishes(thread));
    return made;
}

TEST(TranslateMessage, KeysMakeCharactersWithControlAsItWasWhenPressed) {
    struct Case {
        const char *name;
        std::vector<Press> presses;
        std::vector<int> expected;
    };
    // With Control held, A..Z give 1..26 (A 0x01, V 0x16, Z 0x1A), Enter gives a line feed,
    // Backspace 0x7F, and a digit gives nothing; without Control, Enter gives a carriage return
    // and Backspace 0x08.
    const Case cases[] = {
        {"a letter alone", {down('V'), up('V')}, {'v'}},
        {"Ctrl+V, its release queued before V is taken", {down(VK_CONTROL), down('V'), up('V'), up(VK_CONTROL)}, {0x16}},
        {"Control with letters, Enter, Backspace and a digit",
         {down(VK_CONTROL), down('A'), down('Z'), down(VK_RETURN), down(VK_BACK), down('5'), up(VK_CONTROL)},
         {0x01, 0x1A, '\n', 0x7F}},
        {"after Control's release",
         {down(VK_CONTROL), up(VK_CONTROL), down('A'), down(VK_RETURN), down(VK_BACK), down('5'), down(VK_SPACE)},
         {'a', '\r', 0x08, '5', ' '}},
        {"a release alone", {up('A')}, {}},
    };
    for (const Case &c : cases) {
        const std::vector<int> made = characters(c.presses);
        EXPECT_EQ(made, c.expected) << c.name;
        EXPECT_EQ(GetKeyState(VK_CONTROL), 0) << c.name << ": Control is up once its release was taken";
    }
}

}  // namespace
