/*
 * Builds a readable snapshot of the device's windows from a list-windows reply and answers lookups
 * on it. The reply is flat: each depth-0 entry opens a new TopWindow and every deeper entry
 * becomes a control of the latest one, so listing order decides ownership and stacking. Lookups by
 * title, id or button text return pointers into the Scene, valid only while that Scene lives.
 */
#include "demo_scene.h"

#include "kernel/text.h"

namespace ce::cli::demo {

namespace {

Box box_of(const protocol::EventRect &r) { return {r.left, r.top, r.right, r.bottom}; }

}  // namespace

const Control *TopWindow::control(uint32_t id) const {
    for (const Control &c : controls)
        if (c.id == id) return &c;
    return nullptr;
}

const Control *TopWindow::button(const std::string &text) const {
    for (const Control &c : controls)
        if (c.class_name == "BUTTON" && c.text == text) return &c;
    return nullptr;
}

std::string TopWindow::texts() const {
    std::string joined;
    for (const Control &c : controls) {
        // Only visible STATIC and BUTTON controls with text count, so edit contents and hidden
        // labels stay out of describe's line.
        if (!c.visible || c.text.empty() || (c.class_name != "STATIC" && c.class_name != "BUTTON")) continue;
        joined += (joined.empty() ? "" : " | ") + c.text;
    }
    return joined;
}

Scene::Scene(const protocol::ListWindowsReply &listing) {
    for (const protocol::WindowListing &w : listing.windows) {
        const protocol::WindowState &s = w.state;
        if (w.depth == 0) {
            windows_.push_back({w.pid, utf16_to_utf8(s.text), box_of(s.rect), box_of(s.client), s.visible != 0, {}});
        } else if (!windows_.empty()) {
            windows_.back().controls.push_back({s.id, utf16_to_utf8(s.class_name), utf16_to_utf8(s.text),
                                                box_of(s.rect), s.visible != 0, s.enabled != 0});
        }
    }
}

const TopWindow *Scene::find(const std::string &title) const {
    for (const TopWindow &w : windows_)
        if (w.visible && w.title == title) return &w;
    return nullptr;
}

std::string Scene::describe() const {
    // Only the first visible window is described, being topmost in listing order.
    for (const TopWindow &w : windows_) {
        if (!w.visible) continue;
        std::string texts = w.texts();
        return "window \"" + w.title + "\"" + (texts.empty() ? "" : " showing \"" + texts + "\"");
    }
    return "an empty screen";
}

}  // namespace ce::cli::demo
