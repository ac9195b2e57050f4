/*
 * Keeps the device's windows under one mutex: each window's state, children, process and
 * connection, a z-order of windows without a parent (front first, topmost band leading), the
 * foreground window, and the pointer's capture and pressed windows. Changes to top-level windows
 * end in relayout, which recomputes every window's visible region, writes the table into screen
 * memory, paints newly bared desktop and yields Expose events. Events are built while the lock is
 * held and handed to the EventHub only after it is released. Pointer, key and text input become
 * window messages addressed to the target window's process.
 */
#include "window_manager.h"

#include <algorithm>
#include <set>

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

// No handle below this is ever given out; free_handle restarts here after a wrap.
constexpr uint32_t kFirstHandle = 0x00010010;

// The first kMaxText units of a text, without half of a surrogate pair at the cut.
std::u16string_view kept_text(std::u16string_view text) {
    if (text.size() <= WindowManager::kMaxText) return text;
    size_t keep = WindowManager::kMaxText;
    // A high surrogate as the last kept unit would lose its low half, so it is dropped as well and
    // one unit fewer is kept.
    if (text[keep - 1] >= 0xD800 && text[keep - 1] < 0xDC00) --keep;
    return text.substr(0, keep);
}

uint64_t point_lparam(int x, int y) {
    // Each coordinate is cut to 16 bits, so a negative one keeps its two's-complement low half: x
    // = -1, y = 2 gives 0x0002FFFF.
    return (static_cast<uint64_t>(static_cast<uint16_t>(y)) << 16) | static_cast<uint16_t>(x);
}

}  // namespace

WindowManager::WindowManager(screen::ScreenMemory &screen, EventHub &events)
    : screen_(screen), events_(events), desktop_(gdi::Rect{0, 0, screen.width(), screen.height()}) {
    // The whole screen starts as desktop, matching desktop_, so a later relayout paints only
    // desktop that was covered before; a row is stride/4 pixels on.
    screen::ScreenMemory::Lock lock(screen_);
    for (int y = 0; y < screen_.height(); ++y) std::fill_n(screen_.pixels() + y * (screen_.stride() / 4), screen_.width(), kDesktop);
}

bool WindowManager::topmost(uint32_t hwnd) const {
    // Follows the owner chain for at most 64 steps: a window is topmost when it or any owner has
    // the style; a missing window or a zero owner gives false.
    for (int depth = 0; hwnd && depth < 64; ++depth) {
        auto it = windows_.find(hwnd);
        if (it == windows_.end()) return false;
        if (it->second.state.ex_style & kTopmostStyle) return true;
        hwnd = it->second.state.owner;
    }
    return false;
}

void WindowManager::place_on_top(uint32_t hwnd) {
    // Removing the handle first keeps each window in the z-order once. A topmost window goes to
    // the very front; any other goes after the leading topmost windows, so [T1, T2, A] with B
    // added gives [T1, T2, B, A].
    std::erase(zorder_, hwnd);
    auto band_end = zorder_.begin();
    if (!topmost(hwnd))
        while (band_end != zorder_.end() && topmost(*band_end)) ++band_end;
    zorder_.insert(band_end, hwnd);
}

// To the top of its band, with the windows it owns above it, and theirs above them. The owned
// windows keep their own order: the lowest is placed first. A stack of its own rather than the
// server's, so that no chain of owners can exhaust it.
void WindowManager::bring_to_front(uint32_t hwnd) {
    std::vector<uint32_t> pending{hwnd};
    std::set<uint32_t> placed;
    while (!pending.empty()) {
        uint32_t next = pending.back();
        pending.pop_back();
        // A window met twice, as a cycle of owners would give, is placed only once.
        if (!placed.insert(next).second) continue;
        place_on_top(next);
        // top first, so that the lowest is taken first
        for (uint32_t other : zorder_)
            if (windows_.at(other).state.owner == next) pending.push_back(other);
    }
}

// Falls back first to the old foreground's owner, then to the frontmost visible window, else 0. A
// foreground already erased gives no owner, so callers that erase it pick its owner beforehand.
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

void WindowManager::tell_new_foreground(uint32_t before, uint32_t pid, std::vector<Delivery> &deliveries) const {
    // Nothing is sent when no window is foreground, when it did not change, or when it belongs to
    // the process whose call changed it.
    if (!foreground_ || foreground_ == before || windows_.at(foreground_).pid == pid) return;
    deliveries.push_back(message_to(foreground_, protocol::kActivateMessage, 0, 0));
}

std::vector<Delivery> WindowManager::relayout() {
    gdi::Region screen_area(gdi::Rect{0, 0, screen_.width(), screen_.height()});
    gdi::Region covered;
    std::map<uint32_t, gdi::Region> now;
    // Front to back: each visible window gets its rectangle clipped to the screen, minus
    // everything in front of it. With A in front over x 0 to 100 and B behind over x 50 to 150, B
    // keeps x 100 to 150. A hidden window gets an empty region.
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
    // Exposed is what is visible now and was not at the last layout; a window new to the map is
    // exposed whole. If B went from x 100–150 to x 50–150, x 50–100 is exposed.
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
    // desktop_ is the desktop already painted, so only desktop that was under windows at the last
    // layout is filled again.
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

uint32_t WindowManager::bound_state(protocol::WindowState &state) const {
    // An over-long class name is refused, while an over-long text is cut and kept.
    if (state.class_name.size() > kMaxClassName) return ERROR_INVALID_PARAMETER;
    if (state.text.size() > kMaxText) state.text = std::u16string(kept_text(state.text));
    if (state.parent) state.owner = 0;  // a child window has a parent, not an owner
    return ERROR_SUCCESS;
}

uint32_t WindowManager::parent_depth(uint32_t hwnd) const {
    // Counts parent links upward until a window has no parent or is missing, stopping once the
    // count passes kMaxNesting: a window with no parent gives 0, its child 1.
    uint32_t depth = 0;
    for (auto it = windows_.find(hwnd); it != windows_.end() && it->second.state.parent && depth <= kMaxNesting;
         it = windows_.find(it->second.state.parent))
        ++depth;
    return depth;
}

uint32_t WindowManager::owned_height(uint32_t hwnd) const {
    // Counts the levels of windows owned below hwnd, level by level: 0 when it owns none, 1 when
    // its owned windows own none. The bound on height also ends a cycle of owners.
    uint32_t height = 0;
    for (std::set<uint32_t> level{hwnd}; height <= kMaxNesting; ++height) {
        std::set<uint32_t> below;
        for (const auto &[other, w] : windows_)
            if (level.count(w.state.owner)) below.insert(other);
        if (below.empty()) break;
        level = std::move(below);
    }
    return height;
}

// A window cannot own itself, nor be owned by a window it owns, as on Windows; an owner's child
// stands for its top-level window. Chains of owners are as bounded as nesting.
uint32_t WindowManager::owner_refusal(uint32_t hwnd, uint32_t &owner, uint32_t below) const {
    if (!owner) return ERROR_SUCCESS;
    if (owner == hwnd) return ERROR_INVALID_PARAMETER;
    // An owner that is a child stands for its top-level window, which is what the window ends up
    // owned by.
    uint32_t top = top_level_of(owner);
    if (!top) return ERROR_INVALID_WINDOW_HANDLE;
    uint32_t above = 0;
    // Walks up from that top-level window: meeting hwnd would make a cycle. above counts the
    // windows on the chain, and with below (the levels hwnd already owns) the whole chain must
    // stay within kMaxNesting.
    for (auto it = windows_.find(top); it != windows_.end(); it = windows_.find(it->second.state.owner)) {
        if (it->first == hwnd) return ERROR_INVALID_PARAMETER;
        if (++above + below > kMaxNesting) return ERROR_INVALID_PARAMETER;
        if (!it->second.state.owner) break;
    }
    owner = top;
    return ERROR_SUCCESS;
}

uint32_t WindowManager::quota_refusal(uint32_t pid) const {
    auto count = per_process_.find(pid);
    // The process's own bound is checked first, so a process at its bound gets
    // ERROR_NO_MORE_USER_HANDLES even when the total is also full.
    if (count != per_process_.end() && count->second >= kMaxPerProcess) return ERROR_NO_MORE_USER_HANDLES;
    if (windows_.size() >= kMaxWindows) return ERROR_NOT_ENOUGH_MEMORY;
    return ERROR_SUCCESS;
}

// Handles go up by two; once they wrap, those still in use are passed over.
uint32_t WindowManager::free_handle() const {
    uint32_t hwnd = next_hwnd_;
    while (hwnd < kFirstHandle || windows_.count(hwnd)) hwnd = hwnd < kFirstHandle ? kFirstHandle : hwnd + 2;
    return hwnd;
}

protocol::CreateWindowReply WindowManager::create(uint32_t pid, uint64_t connection, const protocol::WindowState &state) {
    std::vector<Delivery> exposures;
    uint32_t hwnd;
    {
        std::lock_guard lock(mutex_);
        protocol::WindowState kept = state;
        // Bounds are applied to a copy; a refused call changes nothing.
        if (uint32_t refused = bound_state(kept)) return {refused, 0};
        if (kept.parent) {
            auto parent = windows_.find(kept.parent);
            // A parent must exist and belong to the same process.
            if (parent == windows_.end() || parent->second.pid != pid) return {ERROR_INVALID_WINDOW_HANDLE, 0};
            if (parent_depth(kept.parent) >= kMaxNesting) return {ERROR_INVALID_PARAMETER, 0};
        }
        if (uint32_t refused = quota_refusal(pid)) return {refused, 0};
        hwnd = free_handle();
        // Checked once the handle is known; this may replace kept.owner with its owner's top-level
        // window.
        if (uint32_t refused = owner_refusal(hwnd, kept.owner, 0)) return {refused, 0};
        // Advanced only after every check passed, so a refused create leaves the next handle as it
        // was.
        next_hwnd_ = hwnd + 2;
        ++per_process_[pid];
        windows_[hwnd] = Window{pid, std::move(kept), {}, connection};
        // A child stays out of the z-order and the layout, so creating it exposes nothing.
        if (state.parent) {
            windows_.at(state.parent).children.push_back(hwnd);
            return {ERROR_SUCCESS, hwnd};
        }
        // A hidden window still enters the z-order at the top of its band but does not become
        // foreground.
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

// The window and every window below it, on a stack of its own (trees may be wide or deep).
void WindowManager::erase_tree(uint32_t hwnd) {
    auto root = windows_.find(hwnd);
    if (root == windows_.end()) return;
    // The root is unlinked from its parent's children, or from the z-order when it has no parent
    // left.
    if (uint32_t parent = root->second.state.parent; parent && windows_.count(parent))
        std::erase(windows_.at(parent).children, hwnd);
    else
        std::erase(zorder_, hwnd);
    std::vector<uint32_t> pending{hwnd};
    while (!pending.empty()) {
        auto it = windows_.find(pending.back());
        pending.pop_back();
        if (it == windows_.end()) continue;
        // Only children are erased with a window; windows it owns stay. foreground_ is left for
        // the caller to fix.
        pending.insert(pending.end(), it->second.children.begin(), it->second.children.end());
        visible_.erase(it->first);
        if (capture_ == it->first) capture_ = 0;
        if (pressed_ == it->first) pressed_ = 0;
        // A process's count is dropped at zero so per_process_ keeps no empty entries.
        if (auto count = per_process_.find(it->second.pid); count != per_process_.end() && --count->second == 0)
            per_process_.erase(count);
        windows_.erase(it);
    }
}

void WindowManager::remove_connection(uint64_t connection) {
    if (!connection) return;
    std::vector<Delivery> exposures;
    {
        std::lock_guard lock(mutex_);
        // the connection's windows that do not lie below another of its windows
        std::vector<uint32_t> roots;
        for (const auto &[hwnd, w] : windows_) {
            if (w.connection != connection) continue;
            auto parent = windows_.find(w.state.parent);
            if (parent == windows_.end() || parent->second.connection != connection) roots.push_back(hwnd);
        }
        if (roots.empty()) return;
        for (uint32_t hwnd : roots) erase_tree(hwnd);
        // Cleared so that pick_foreground falls to the frontmost visible window rather than an
        // owner.
        if (!windows_.count(foreground_)) foreground_ = 0;
        pick_foreground();
        exposures = relayout();
    }
    events_.deliver(exposures);
}

void WindowManager::destroy(uint32_t pid, uint32_t hwnd) {
    std::vector<Delivery> exposures;
    {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(hwnd);
        if (it == windows_.end() || it->second.pid != pid) return;
        // Taken before the erase, which removes the window it reads.
        bool top = is_top_level(it->second);
        uint32_t owner = it->second.state.owner;
        erase_tree(hwnd);
        // Destroying a child changes no layout here.
        if (!top) return;
        uint32_t before = foreground_;
        // Foreground passes to the destroyed window's owner while it exists; pick_foreground then
        // checks that it is visible.
        if (foreground_ == hwnd) foreground_ = owner && windows_.count(owner) ? owner : 0;
        pick_foreground();
        exposures = relayout();
        tell_new_foreground(before, pid, exposures);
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
        // A process with no top-level windows returns here and keeps its cursor count.
        if (tops.empty()) return;
        uint32_t before = foreground_;
        for (uint32_t hwnd : tops) erase_tree(hwnd);
        cursor_counts_.erase(pid);
        if (!windows_.count(foreground_)) foreground_ = 0;
        pick_foreground();
        exposures = relayout();
        tell_new_foreground(before, pid, exposures);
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
        // The parent given in the request is ignored.
        next.parent = w.state.parent;  // a window keeps its parent
        if (uint32_t refused = bound_state(next)) return {refused, {}};
        // Ownership is checked only when it changes, with the height of what hwnd owns so the
        // whole chain stays bounded.
        if (next.owner != w.state.owner)
            if (uint32_t refused = owner_refusal(hwnd, next.owner, owned_height(hwnd))) return {refused, {}};
        w.state = next;
        // A child's new state is stored without a layout.
        if (!is_top_level(w)) return reply;
        uint32_t before = foreground_;
        // Only a hidden window shown with activate moves to the front and takes foreground; a
        // window already shown keeps its place.
        if (next.visible && !was_visible && activate) {
            bring_to_front(hwnd);
            foreground_ = hwnd;
        }
        pick_foreground();
        exposures = relayout();
        tell_new_foreground(before, pid, exposures);
        // The caller's own exposure goes back in the reply instead of as an event; the other
        // windows' exposures are delivered.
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
        // Any process may call this; a child's handle stands for its top-level window, and no
        // activate message is sent.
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
    // Follows parent links for at most 64 steps; a missing window or a deeper chain gives 0.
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
    // Front to back over the z-order, so the frontmost match wins and children are never searched;
    // hidden windows are included.
    for (uint32_t hwnd : zorder_) {
        const protocol::WindowState &s = windows_.at(hwnd).state;
        if (request.has_class && !equal_nocase(s.class_name, request.class_name)) continue;
        // The title is cut as stored texts are cut, so a title longer than kMaxText still matches
        // a window that kept its first kMaxText units.
        if (request.has_title && !equal_nocase(s.text, kept_text(request.title))) continue;
        return hwnd;
    }
    return 0;
}

// Each top-level window followed by the windows below it, depth first, on a stack of its own. The
// reply must fit a frame: the windows after those that fit are counted, not listed.
protocol::ListWindowsReply WindowManager::list() const {
    std::lock_guard lock(mutex_);
    protocol::ListWindowsReply reply;
    // The empty reply's own encoding counts against the frame bound.
    size_t bytes = protocol::encode(reply).size();
    std::vector<std::pair<uint32_t, uint32_t>> pending;  // window, depth
    // Pushed back to front so that the front window is taken first.
    for (auto it = zorder_.rbegin(); it != zorder_.rend(); ++it) pending.emplace_back(*it, 0);
    while (!pending.empty()) {
        auto [hwnd, depth] = pending.back();
        pending.pop_back();
        const Window &w = windows_.at(hwnd);
        // Children go on the stack even once listing stopped, so that they are counted among the
        // unlisted.
        for (auto child = w.children.rbegin(); child != w.children.rend(); ++child) pending.emplace_back(*child, depth + 1);
        // Once a listing did not fit, every later window is only counted: that window sets
        // unlisted to 1 and, with three more behind it, unlisted ends at 4.
        if (reply.unlisted) {
            ++reply.unlisted;
            continue;
        }
        protocol::WindowListing listing{hwnd, w.pid, w.state, topmost(hwnd) ? 1u : 0u, hwnd == foreground_ ? 1u : 0u, depth};
        size_t size = protocol::encode(listing).size();
        if (bytes + size > protocol::kMaxPayload) {
            reply.unlisted = 1;
            continue;
        }
        bytes += size;
        reply.windows.push_back(std::move(listing));
    }
    return reply;
}

Delivery WindowManager::message_to(uint32_t hwnd, uint32_t message, uint64_t wparam, uint64_t lparam) const {
    // at() needs hwnd to exist; each caller looks it up under the lock first.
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
    // A window whose process has no event stream counts as invalid; this check runs after the lock
    // is released.
    if (!events_.has_stream(d.pid)) return ERROR_INVALID_WINDOW_HANDLE;
    events_.deliver({d});
    return ERROR_SUCCESS;
}

uint32_t WindowManager::set_capture(uint32_t pid, uint32_t hwnd) {
    std::lock_guard lock(mutex_);
    uint32_t previous = capture_;
    // Releasing clears only a capture held by the caller's own window; the previous capture is
    // returned either way.
    if (hwnd == 0) {
        if (capture_ && windows_.count(capture_) && windows_.at(capture_).pid == pid) capture_ = 0;
    } else if (windows_.count(hwnd) && windows_.at(hwnd).pid == pid) {
        capture_ = hwnd;
    }
    return previous;
}

int32_t WindowManager::show_cursor(uint32_t pid, bool show) {
    std::lock_guard lock(mutex_);
    // Counts start at 0 for each process: a hide gives -1, which hides the pointer while that
    // process's window is foreground. The new count is returned.
    return cursor_counts_[pid] += show ? 1 : -1;
}

bool WindowManager::cursor_visible() const {
    std::lock_guard lock(mutex_);
    auto fg = windows_.find(foreground_);
    // With no foreground window the pointer is shown.
    if (fg == windows_.end()) return true;
    auto count = cursor_counts_.find(fg->second.pid);
    return count == cursor_counts_.end() || count->second >= 0;
}

uint32_t WindowManager::window_at(int x, int y) const {
    for (uint32_t hwnd : zorder_) {
        const Window &w = windows_.at(hwnd);
        if (!w.state.visible || !rect_of(w.state.rect).contains(x, y)) continue;
        // A disabled window stops the search rather than letting the point reach a window behind
        // it.
        if (!w.state.enabled) return 0;  // a window disabled by its modal dialog takes no input
        uint32_t found = hwnd;
        for (bool descended = true; descended;) {
            descended = false;
            const Window &parent = windows_.at(found);
            // Children are tried last first, so later children lie above earlier ones; their
            // rectangles are tested against the same point as top-level ones.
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
        // Capture wins; otherwise a press, or a move with nothing pressed, goes to the window
        // under the point, and a move or release while pressed goes to the pressed window.
        target = capture_ ? capture_ : (button == Button::Down || !pressed_) ? window_at(x, y) : pressed_;
        if (button == Button::Down) {
            pressed_ = target;
            uint32_t top = target ? top_level_of(target) : 0;
            // Clicking a window of another top-level window brings that window to front as
            // foreground; its exposures go out before the click.
            if (top && top != foreground_) {
                bring_to_front(top);
                foreground_ = top;
                deliveries = relayout();
            }
        }
        // Cleared after the target was chosen, so the release still reaches the pressed window.
        if (button == Button::Up) pressed_ = 0;
        if (target && windows_.count(target)) {
            const protocol::EventRect &client = windows_.at(target).state.client;
            // Relative to the client area: a click at (120, 80) with the client at (100, 60) gives
            // (20, 20).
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
            // Alt and Control are tracked for the device as a whole, not per window, and are
            // updated before the message is chosen: releasing Alt sends WM_KEYUP with bit 29
            // clear.
            if (vk == kVkMenu) alt_down_ = true;
            if (vk == kVkControl) control_down_ = true;
            const bool system = alt_down_ && !control_down_;
            // Bit 0 gives a repeat count of 1; Control with Alt held gives WM_KEYDOWN, but bit 29
            // is still set.
            deliveries.push_back(message_to(target, system ? kWmSysKeyDown : kWmKeyDown, vk, 1 | (alt_down_ ? 1u << 29 : 0)));
        }
        if (up) {
            if (vk == kVkMenu) alt_down_ = false;
            if (vk == kVkControl) control_down_ = false;
            // A call with both down and up sends both messages, the press first.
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
        // One WM_CHAR for each UTF-16 unit, so a character outside the BMP arrives as two
        // messages, its surrogates in order.
        for (char16_t c : text) deliveries.push_back(message_to(target, kWmChar, c, 1));
    }
    events_.deliver(deliveries);
    return target;
}

void WindowManager::repaint_all() {
    std::vector<Delivery> exposures;
    {
        std::lock_guard lock(mutex_);
        // Forgetting what was visible and painted makes relayout expose every visible window whole
        // and repaint all bare desktop.
        visible_.clear();
        desktop_ = {};
        exposures = relayout();
    }
    events_.deliver(exposures);
}

}  // namespace ce::server
