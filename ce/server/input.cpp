/*
 * Turns screen points into touch-panel samples and tracks the pointer. Panel calls are serialized
 * by panel_mutex_ and mapped to raw coordinates by the profile before DeviceManager reports them.
 * Pointer calls update pointer_ under pointer_mutex_, then pass presses, releases and drags to
 * WindowManager with that lock released.
 */
#include "input.h"

#include <algorithm>
#include <thread>

#include "winuser.h"

namespace ce::server {

Input::Input(const DeviceConfig &config, DeviceManager &devices, WindowManager &windows)
    : width_(config.width), height_(config.height), devices_(devices), windows_(windows),
      profile_(panel::find_profile(config.panel).value_or(*panel::find_profile("default"))),
      noise_(0x4E5256) {
    pointer_.x = width_ / 2;
    pointer_.y = height_ / 2;
}

protocol::TouchReply Input::touch(int x, int y, uint32_t hold_ms) {
    std::lock_guard lock(panel_mutex_);
    panel::RawPoint raw = profile_.to_raw(x, y, width_, height_, noise_);
    protocol::TouchReply reply;
    reply.raw_x = static_cast<uint32_t>(raw.x);
    reply.raw_y = static_cast<uint32_t>(raw.y);
    // The reply carries the drivers value of the down report; the result of the up report after
    // the hold is dropped.
    reply.drivers = devices_.panel_report(true, raw.x, raw.y);
    if (hold_ms) std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms));
    devices_.panel_report(false, raw.x, raw.y);
    return reply;
}

protocol::FingerReply Input::finger(int x, int y, bool down) {
    std::lock_guard lock(panel_mutex_);
    // Unlike touch, the point is clamped onto the screen first, so a finger dragged past an edge
    // reports the edge's raw sample.
    panel::RawPoint raw = profile_.to_raw(std::clamp(x, 0, width_ - 1), std::clamp(y, 0, height_ - 1), width_, height_, noise_);
    return {static_cast<uint32_t>(raw.x), static_cast<uint32_t>(raw.y), devices_.panel_report(down, raw.x, raw.y)};
}

void Input::pointer_input(uint32_t flags, uint32_t dx, uint32_t dy) {
    std::unique_lock lock(pointer_mutex_);
    if (flags & MOUSEEVENTF_MOVE) {
        if (flags & MOUSEEVENTF_ABSOLUTE) {
            // Rounds to nearest onto 0..width-1: on a 480-wide screen, dx 32768 gives
            // (32768*479+32767)/65535 = 240. Values past 65535 count as 65535, and int64_t keeps
            // the product from overflowing.
            pointer_.x = static_cast<int>((std::min<uint32_t>(dx, 65535) * int64_t(width_ - 1) + 32767) / 65535);
            pointer_.y = static_cast<int>((std::min<uint32_t>(dy, 65535) * int64_t(height_ - 1) + 32767) / 65535);
        } else {
            // a relative move of any size stays on the screen, never past int's range
            pointer_.x = static_cast<int>(std::clamp<int64_t>(int64_t{pointer_.x} + static_cast<int32_t>(dx), 0, width_ - 1));
            pointer_.y = static_cast<int>(std::clamp<int64_t>(int64_t{pointer_.y} + static_cast<int32_t>(dy), 0, height_ - 1));
        }
    }
    // The button state before this event decides whether a bare move is a drag.
    bool was_down = pointer_.down;
    if (flags & MOUSEEVENTF_LEFTDOWN) pointer_.down = true;
    if (flags & MOUSEEVENTF_LEFTUP) pointer_.down = false;
    ++pointer_.moves;
    PointerState now = pointer_;
    // WindowManager is called without the lock held; the snapshot carries the position to it.
    lock.unlock();
    // the pointer's messages: a move while the button is down goes to the window that has it
    if (flags & MOUSEEVENTF_LEFTDOWN) {
        windows_.pointer(now.x, now.y, WindowManager::Button::Down);
    } else if (flags & MOUSEEVENTF_LEFTUP) {
        windows_.pointer(now.x, now.y, WindowManager::Button::Up);
    } else if ((flags & MOUSEEVENTF_MOVE) && was_down) {
        windows_.pointer(now.x, now.y, WindowManager::Button::None);
    }
}

uint32_t Input::click(int x, int y) {
    {
        std::lock_guard lock(pointer_mutex_);
        pointer_.x = x;
        pointer_.y = y;
        ++pointer_.moves;
    }
    // The window hit by the press is returned as the click's target.
    uint32_t target = windows_.pointer(x, y, WindowManager::Button::Down);
    windows_.pointer(x, y, WindowManager::Button::Up);
    return target;
}

PointerState Input::pointer() const {
    std::lock_guard lock(pointer_mutex_);
    return pointer_;
}

}  // namespace ce::server
