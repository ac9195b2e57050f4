// What the device shows at one moment, as a person reads it: the top-level windows, top first,
// with their controls' texts and places.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/protocol.h"

namespace ce::cli::demo {

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    int centre_x() const { return (left + right) / 2; }
    int centre_y() const { return (top + bottom) / 2; }
};

struct Control {
    uint32_t id = 0;
    std::string class_name;
    std::string text;
    Box rect;
    bool visible = false;
    bool enabled = false;
};

struct TopWindow {
    uint32_t pid = 0;
    std::string title;
    Box rect;
    Box client;
    bool visible = false;
    std::vector<Control> controls;

    const Control *control(uint32_t id) const;
    const Control *button(const std::string &text) const;
    // The static and button texts in order, joined by " | ".
    std::string texts() const;
};

class Scene {
public:
    explicit Scene(const protocol::ListWindowsReply &listing);

    // The topmost visible window with this title; null when none shows.
    const TopWindow *find(const std::string &title) const;
    // The top visible window in a line: its title and texts, or "an empty screen".
    std::string describe() const;

private:
    std::vector<TopWindow> windows_;
};

}  // namespace ce::cli::demo
