// The device's input hardware and the pointer: the touch panel that turns a finger on the screen
// into raw samples for its driver, and the pointer position that pointer drivers report.
#pragma once

#include <mutex>
#include <optional>

#include "device_config.h"
#include "device_manager.h"
#include "panel.h"
#include "window_manager.h"

namespace ce::server {

struct PointerState {
    int x = 0;
    int y = 0;
    bool down = false;
    uint32_t moves = 0;
};

class Input {
public:
    Input(const DeviceConfig &config, DeviceManager &devices, WindowManager &windows);

    int width() const { return width_; }
    int height() const { return height_; }

    // A finger down at a screen point and up again after hold_ms; the raw point it made.
    protocol::TouchReply touch(int x, int y, uint32_t hold_ms);
    // One sample of a finger that moves on the panel: down while on it, up once lifted.
    protocol::FingerReply finger(int x, int y, bool down);

    // mouse_event from a driver: MOUSEEVENTF_* flags, absolute coordinates over 0..65535.
    void pointer_input(uint32_t flags, uint32_t dx, uint32_t dy);
    // A mouse click at a screen point: the pointer moves there, the button goes down and up.
    uint32_t click(int x, int y);
    PointerState pointer() const;

private:
    int width_;
    int height_;
    DeviceManager &devices_;
    WindowManager &windows_;
    std::mutex panel_mutex_;  // one finger at a time
    panel::Profile profile_;
    panel::Noise noise_;
    mutable std::mutex pointer_mutex_;
    PointerState pointer_;
};

}  // namespace ce::server
