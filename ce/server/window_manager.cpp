#include "window_manager.h"

#include <algorithm>

#include "kernel/text.h"
#include "winerror.h"

namespace ce::server {

namespace {

constexpr uint32_t kTopmostStyle = 0x00000008;  // WS_EX_TOPMOST
constexpr uint32_t kWmMouseMove = 0x0200, kWmLButtonDown = 0x0201, kWmLButtonUp = 0x0202;
constexpr uint32_t kWmKeyDown = 0x0100, kWmKeyUp = 0x0101, kWmChar = 0x0102;
constexpr uint32_t kWmSysKeyDown = 0x0104, kWmSysKeyUp = 0x0105;
constexpr uint32_t kVkControl = 0x11, kVkMenu = 0x12;
constexpr uint32_t kDesktop = 0x3A6EA5;  // the desktop where no window lies

gdi::Rect rect_of(const protocol::EventRect &r) { return {r.left, r.top, r.right, r.bottom}; }

uint64_t point_lparam(int x, int y) {
    return (static_cast<uint64_t>(static_cast<uint16_t>(y)) << 16) | static_cast<uint16_t>(x);
}

}  // namespace

WindowManager::WindowManager(screen::ScreenMemory &screen, EventHub &events)
    : screen_(screen), events_(events), desktop_(gdi::Rect{0, 0, screen.width(), screen.height()}) {
    screen::ScreenMemory::Lock lock(screen_);
    for (int y = 0; y < screen_.height(); ++y) std::fill_n(screen_.pixels() + y * (screen_.stride() / 4), screen_.width(), kDesktop);
}

bool WindowManager::topmost(uint32_t hwnd) const {
    for (int depth = 0; hwnd && depth < 64; ++depth) {
        auto it = windows_.find(hwnd);
        if (it == windows_.end()) return false;
        if (it->second.state.ex_style & kTopmostStyle) return true;
        hwnd = it->second.state.owner;
    }
    return false;
}

void WindowManager::place_on_top(uint32_t hwnd) {
    std::erase(zorder_, hwnd);
    auto band_end = zorder_.begin();
    if (!topmost(hwnd))
        while (band_end != zorder_.end() && topmost(*band_end)) ++band_end;
    zorder_.insert(band_end, hwnd);
}

// To the top of its band, with the windows it owns above it.
void WindowManager::bring_to_front(uint32_t hwnd) {
    place_on_top(hwnd);
    std::vector<uint32_t> owned;
    for (uint32_t other : zorder_)
        if (windows_.at(other).state.owner == hwnd) owned.push_back(other);
    // keep the owned windows' own order: place the lowest first
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) bring_to_front(*it);
}

void WindowManager::pick_foreground() {
    auto it = windows_.find(foreground_);
    if (it != windows_.end() && it->second.state.visible) return;
    uint32_t owner = it != windows_.end() ? it->second.state.owner : 0;
    foreground_ = 0;
    if (owner && windows_.count(owner) && windows_.at(owner).state.visible) {
        foreground_ = owner;
        return;
    }
    for (uint32_t hwnd : zorder_)
        if (windows_.at(hwnd).state.visible) {
            foreground_ = hwnd;
            return;
        }
}

std::vector<Delivery> WindowManager::relayout() {
    gdi::Region screen_area(gdi::Rect{0, 0, screen_.width(), screen_.height()});
    gdi::Region covered;
    std::map<uint32_t, gdi::Region> now;
    for (uint32_t hwnd : zorder_) {
        const Window &w = windows_.at(hwnd);
        if (!w.state.visible) {
            now[hwnd] = {};
            continue;
        }
        gdi::Region area = gdi::Region(rect_of(w.state.rect)).intersected(screen_area);
        now[hwnd] = area.subtracted(covered);
        covered = covered.united(area);
    }
    gdi::Region desktop = screen_area.subtracted(covered);

    std::vector<Delivery> exposures;
    std::vector<std::pair<uint32_t, gdi::Region>> table;
    for (const auto &[hwnd, region] : now) {
        auto old = visible_.find(hwnd);
        gdi::Region exposed = old == visible_.end() ? region : region.subtracted(old->second);
        if (!exposed.empty()) {
            Delivery d{windows_.at(hwnd).pid, {static_cast<uint32_t>(protocol::EventKind::Expose), hwnd, 0, 0, 0, {}}};
            for (const gdi::Rect &r : exposed.rects()) d.event.rects.push_back({r.left, r.top, r.right, r.bottom});
            exposures.push_back(std::move(d));
        }
        table.emplace_back(hwnd, region);
    }
    gdi::Region bare = desktop.subtracted(desktop_);
    {
        screen::ScreenMemory::Lock lock(screen_);
        screen_.set_visible_regions(table);
        int row = screen_.stride() / 4;
        for (const gdi::Rect &r : bare.rects())
            for (int y = r.top; y < r.bottom; ++y) std::fill_n(screen_.pixels() + y * row + r.left, r.width(), kDesktop);
    }
    // the desktop, the front window and whether the pointer is shown may all have changed
    screen_.mark_changed();
    visible_ = std::move(now);
    desktop_ = std::move(desktop);
    return exposures;
}

protocol::CreateWindowReply WindowManager::create(uint32_t pid, const protocol::WindowState &state) {
    std::vector<Delivery> exposures;
    uint32_t hwnd;
    {
        std::lock_guard lock(mutex_);
        if (state.parent) {
            auto parent = windows_.find(state.parent);
            if (parent == windows_.end() || parent->second.pid != pid) return {ERROR_INVALID_WINDOW_HANDLE, 0};
        }
        hwnd = next_hwnd_;
        next_hwnd_ += 2;
        windows_[hwnd] = Window{pid, state, {}};
        if (state.parent) {
            windows_.at(state.parent).children.push_back(hwnd);
            return {ERROR_SUCCESS, hwnd};
        }
        place_on_top(hwnd);
        if (state.visible) {
            bring_to_front(hwnd);
            foreground_ = hwnd;
        }
        exposures = relayout();
    }
    events_.deliver(exposures);
    return {ERROR_SUCCESS, hwnd};
}

void WindowManager::erase_tree(uint32_t hwnd) {
    auto it = windows_.find(hwnd);
    if (it == windows_.end()) return;
    std::vector<uint32_t> children = it->second.children;
    for (uint32_t child : children) erase_tree(child);
    if (uint32_t parent = it->second.state.parent; parent && windows_.count(parent))
        std::erase(windows_.at(parent).children, hwnd);
    std::erase(zorder_, hwnd);
    visible_.erase(hwnd);
    if (capture_ == hwnd) capture_ = 0;
    if (pressed_ == hwnd) pressed_ = 0;
    windows_.erase(hwnd);
}

void WindowManager::destroy(uint32_t pid, uint32_t hwnd) {
    std::vector<Delivery> exposures;
    {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(hwnd);
        if (it == windows_.end() || it->second.pid != pid) return;
        bool top = is_top_level(it->second);
        uint32_t owner = it->second.state.owner;
        erase_tree(hwnd);
        if (!top) return;
        if (foreground_ == hwnd) foreground_ = owner && windows_.count(owner) ? owner : 0;
        pick_foreground();
        exposures = relayout();
    }
    events_.deliver(exposures);
}

void WindowManager::remove_process(uint32_t pid) {
    std::vector<Delivery> exposures;
    {
        std::lock_guard lock(mutex_);
        std::vector<uint32_t> tops;
        for (const auto &[hwnd, w] : windows_)
            if (w.pid == pid && is_top_level(w)) tops.push_back(hwnd);
        if (tops.empty()) return;
        for (uint32_t hwnd : tops) erase_tree(hwnd);
        cursor_counts_.erase(pid);
        if (!windows_.count(foreground_)) foreground_ = 0;
        pick_foreground();
        exposures = relayout();
    }
    events_.deliver(exposures);
}

protocol::SetWindowStateReply WindowManager::set_state(uint32_t pid, uint32_t hwnd, const protocol::WindowState &state,
                                                       bool activate) {
    std::vector<Delivery> exposures;
    protocol::SetWindowStateReply reply;
    {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(hwnd);
        if (it == windows_.end() || it->second.pid != pid) return {ERROR_INVALID_WINDOW_HANDLE, {}};
        Window &w = it->second;
        bool was_visible = w.state.visible;
        protocol::WindowState next = state;
        next.parent = w.state.parent;  // a window keeps its parent
        w.state = next;
        if (!is_top_level(w)) return reply;
        if (next.visible && !was_visible && activate) {
            bring_to_front(hwnd);
            foreground_ = hwnd;
        }
        pick_foreground();
        exposures = relayout();
        auto own = std::find_if(exposures.begin(), exposures.end(), [&](const Delivery &d) { return d.event.hwnd == hwnd; });
        if (own != exposures.end()) {
            reply.exposed = std::move(own->event.rects);
            exposures.erase(own);
        }
    }
    events_.deliver(exposures);
    return reply;
}

uint32_t WindowManager::set_foreground(uint32_t hwnd) {
    std::vector<Delivery> exposures;
    {
        std::lock_guard lock(mutex_);
        hwnd = top_level_of(hwnd);
        if (!hwnd) return ERROR_INVALID_WINDOW_HANDLE;
        bring_to_front(hwnd);
        foreground_ = hwnd;
        exposures = relayout();
    }
    events_.deliver(exposures);
    return ERROR_SUCCESS;
}

uint32_t WindowManager::top_level_of(uint32_t hwnd) const {
    for (int depth = 0; depth < 64; ++depth) {
        auto it = windows_.find(hwnd);
        if (it == windows_.end()) return 0;
        if (is_top_level(it->second)) return hwnd;
        hwnd = it->second.state.parent;
    }
    return 0;
}

uint32_t WindowManager::find(const protocol::FindWindowRequest &request) const {
    std::lock_guard lock(mutex_);
    for (uint32_t hwnd : zorder_) {
        const protocol::WindowState &s = windows_.at(hwnd).state;
        if (request.has_class && !equal_nocase(s.class_name, request.class_name)) continue;
        if (request.has_title && s.text != request.title) continue;
        return hwnd;
    }
    return 0;
}

void WindowManager::add_listing(std::vector<protocol::WindowListing> &out, uint32_t hwnd, uint32_t depth) const {
    const Window &w = windows_.at(hwnd);
    out.push_back({hwnd, w.pid, w.state, topmost(hwnd) ? 1u : 0u, hwnd == foreground_ ? 1u : 0u, depth});
    for (uint32_t child : w.children) add_listing(out, child, depth + 1);
}

std::vector<protocol::WindowListing> WindowManager::list() const {
    std::lock_guard lock(mutex_);
    std::vector<protocol::WindowListing> out;
    for (uint32_t hwnd : zorder_) add_listing(out, hwnd, 0);
    return out;
}

Delivery WindowManager::message_to(uint32_t hwnd, uint32_t message, uint64_t wparam, uint64_t lparam) const {
    return {windows_.at(hwnd).pid,
            {static_cast<uint32_t>(protocol::EventKind::Message), hwnd, message, wparam, lparam, {}}};
}

uint32_t WindowManager::post(uint32_t hwnd, uint32_t message, uint64_t wparam, uint64_t lparam) {
    Delivery d;
    {
        std::lock_guard lock(mutex_);
        if (!windows_.count(hwnd)) return ERROR_INVALID_WINDOW_HANDLE;
        d = message_to(hwnd, message, wparam, lparam);
    }
    if (!events_.has_stream(d.pid)) return ERROR_INVALID_WINDOW_HANDLE;
    events_.deliver({d});
    return ERROR_SUCCESS;
}

uint32_t WindowManager::set_capture(uint32_t pid, uint32_t hwnd) {
    std::lock_guard lock(mutex_);
    uint32_t previous = capture_;
    if (hwnd == 0) {
        if (capture_ && windows_.count(capture_) && windows_.at(capture_).pid == pid) capture_ = 0;
    } else if (windows_.count(hwnd) && windows_.at(hwnd).pid == pid) {
        capture_ = hwnd;
    }
    return previous;
}

int32_t WindowManager::show_cursor(uint32_t pid, bool show) {
    std::lock_guard lock(mutex_);
    return cursor_counts_[pid] += show ? 1 : -1;
}

bool WindowManager::cursor_visible() const {
    std::lock_guard lock(mutex_);
    auto fg = windows_.find(foreground_);
    if (fg == windows_.end()) return true;
    auto count = cursor_counts_.find(fg->second.pid);
    return count == cursor_counts_.end() || count->second >= 0;
}

uint32_t WindowManager::window_at(int x, int y) const {
    for (uint32_t hwnd : zorder_) {
        const Window &w = windows_.at(hwnd);
        if (!w.state.visible || !rect_of(w.state.rect).contains(x, y)) continue;
        if (!w.state.enabled) return 0;  // a window disabled by its modal dialog takes no input
        uint32_t found = hwnd;
        for (bool descended = true; descended;) {
            descended = false;
            const Window &parent = windows_.at(found);
            for (auto it = parent.children.rbegin(); it != parent.children.rend(); ++it) {
                const Window &child = windows_.at(*it);
                if (!child.state.visible || !rect_of(child.state.rect).contains(x, y)) continue;
                if (!child.state.enabled) return 0;
                found = *it;
                descended = true;
                break;
            }
        }
        return found;
    }
    return 0;
}

uint32_t WindowManager::pointer(int x, int y, Button button) {
    std::vector<Delivery> deliveries;
    uint32_t target;
    {
        std::lock_guard lock(mutex_);
        target = capture_ ? capture_ : (button == Button::Down || !pressed_) ? window_at(x, y) : pressed_;
        if (button == Button::Down) {
            pressed_ = target;
            uint32_t top = target ? top_level_of(target) : 0;
            if (top && top != foreground_) {
                bring_to_front(top);
                foreground_ = top;
                deliveries = relayout();
            }
        }
        if (button == Button::Up) pressed_ = 0;
        if (target && windows_.count(target)) {
            const protocol::EventRect &client = windows_.at(target).state.client;
            uint64_t lparam = point_lparam(x - client.left, y - client.top);
            uint32_t message = button == Button::Down ? kWmLButtonDown : button == Button::Up ? kWmLButtonUp : kWmMouseMove;
            deliveries.push_back(message_to(target, message, button == Button::Down ? 1 : 0, lparam));
        }
    }
    events_.deliver(deliveries);
    return target;
}

uint32_t WindowManager::key(uint32_t vk, bool down, bool up) {
    std::vector<Delivery> deliveries;
    uint32_t target;
    {
        std::lock_guard lock(mutex_);
        target = foreground_;
        if (!target) return 0;
        // a key pressed while Alt is held (Alt itself too, Control not) is a system key, as Windows
        // sends it: WM_SYSKEYDOWN and WM_SYSKEYUP, the context code (bit 29) set
        if (down) {
            if (vk == kVkMenu) alt_down_ = true;
            if (vk == kVkControl) control_down_ = true;
            const bool system = alt_down_ && !control_down_;
            deliveries.push_back(message_to(target, system ? kWmSysKeyDown : kWmKeyDown, vk, 1 | (alt_down_ ? 1u << 29 : 0)));
        }
        if (up) {
            if (vk == kVkMenu) alt_down_ = false;
            if (vk == kVkControl) control_down_ = false;
            const bool system = alt_down_ && !control_down_;
            deliveries.push_back(message_to(target, system ? kWmSysKeyUp : kWmKeyUp, vk,
                                            1 | (alt_down_ ? 1u << 29 : 0) | (1u << 30) | (1u << 31)));
        }
    }
    events_.deliver(deliveries);
    return target;
}

uint32_t WindowManager::type_text(const std::u16string &text) {
    std::vector<Delivery> deliveries;
    uint32_t target;
    {
        std::lock_guard lock(mutex_);
        target = foreground_;
        if (!target) return 0;
        for (char16_t c : text) deliveries.push_back(message_to(target, kWmChar, c, 1));
    }
    events_.deliver(deliveries);
    return target;
}

void WindowManager::repaint_all() {
    std::vector<Delivery> exposures;
    {
        std::lock_guard lock(mutex_);
        visible_.clear();
        desktop_ = {};
        exposures = relayout();
    }
    events_.deliver(exposures);
}

}  // namespace ce::server
