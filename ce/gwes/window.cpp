/*
 * Keeps the process's window table and class list behind one recursive lock. It derives each
 * window's screen and client rectangles from its parent chain and frame, and tracks what each
 * window must repaint. invalidate, erase_now and expose feed update regions and wake the owning
 * thread's queue. mirror sends a window's state to the server, and any exposed areas in the reply
 * loop back into expose. The first call to Windows::instance installs the hooks the message queue
 * uses to dispatch messages, find a window's thread, pick the next window to paint and list
 * descendants.
 */
#include "window.h"

#include <algorithm>

#include "gwes/focus.h"
#include "gwes/gdi/gdi.h"
#include "gwes/message_queue.h"
#include "gwes/window_dc.h"
#include "kernel/connection.h"
#include "kernel/text.h"

namespace ce::gwes {

namespace {

// A handle is the server's 32-bit window id carried in the pointer.
uint32_t id_of(HWND hwnd) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd)); }

protocol::EventRect event_rect(const gdi::Rect &r) { return {r.left, r.top, r.right, r.bottom}; }

// The windows below hwnd, to any depth.
std::vector<HWND> descendants(HWND hwnd) {
    Windows &windows = Windows::instance();
    // The lock is recursive: find, called below, locks it again on this thread.
    std::lock_guard lock(windows.mutex());
    std::vector<HWND> out;
    auto w = windows.find(hwnd);
    if (w) out = w->children;
    // out grows while it is walked, so each window's children are appended after the windows
    // already listed, giving a breadth-first list of every depth.
    for (std::size_t i = 0; i < out.size(); ++i)
        if (auto child = windows.find(out[i])) out.insert(out.end(), child->children.begin(), child->children.end());
    return out;
}

// The first window of the calling thread, parents before children, that needs painting: `filter`
// or a window below it when one is given.
HWND paint_candidate(HWND filter) {
    Windows &windows = Windows::instance();
    std::lock_guard lock(windows.mutex());
    DWORD thread = GetCurrentThreadId();
    for (const auto &w : windows.all()) {
        // Windows of other threads, windows being destroyed, and windows hidden by themselves or
        // an ancestor never qualify.
        if (w->thread != thread || w->destroying || !windows.shown(*w)) continue;
        if (filter && w->hwnd != filter && !IsChild(filter, w->hwnd)) continue;
        // A pending frame counts as much as a nonempty update region.
        if (!w->update.empty() || w->frame_dirty) return w->hwnd;
    }
    return nullptr;
}

void install_hooks() {
    WindowHooks hooks;
    hooks.dispatch = call_window;
    hooks.thread_of = [](HWND hwnd) -> DWORD {
        auto w = Windows::instance().find(hwnd);
        return w ? w->thread : 0;
    };
    hooks.paint_candidate = paint_candidate;
    hooks.descendants = descendants;
    set_window_hooks(std::move(hooks));
}

}  // namespace

Frame frame_of(DWORD style, DWORD ex_style) {
    Frame f;
    if ((style & WS_CAPTION) == WS_CAPTION) {
        f.border = 1;
        f.caption = kCaptionHeight;
    } else if (style & WS_BORDER) {
        f.border = 1;
    }
    // A dialog frame sets the border to 2 whatever WS_BORDER gave; a client edge then adds 2 more,
    // so WS_BORDER with WS_EX_CLIENTEDGE gives 3.
    if ((style & WS_DLGFRAME) || (ex_style & WS_EX_DLGMODALFRAME)) f.border = 2;
    if (ex_style & WS_EX_CLIENTEDGE) f.border += 2;
    return f;
}

Windows &Windows::instance() {
    // A function-local static, so the hooks are installed and the table made once, on the first
    // call from any thread.
    static Windows *windows = [] {
        install_hooks();
        return new Windows;  // lives as long as the process: detached threads may still ask
    }();
    return *windows;
}

std::shared_ptr<Window> Windows::find(HWND hwnd) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(hwnd);
    return it == windows_.end() ? nullptr : it->second;
}

void Windows::add(std::shared_ptr<Window> window) {
    std::lock_guard lock(mutex_);
    windows_[window->hwnd] = std::move(window);
}

void Windows::remove(HWND hwnd) {
    std::lock_guard lock(mutex_);
    windows_.erase(hwnd);
}

std::vector<std::shared_ptr<Window>> Windows::all() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<Window>> out;
    for (const auto &[hwnd, w] : windows_) out.push_back(w);
    return out;
}

gdi::Rect Windows::screen_rect(const Window &w) const {
    // A top-level rect is already in screen coordinates, and so is a child's whose parent has left
    // the table.
    if (!w.parent) return w.rect;
    auto parent = find(w.parent);
    if (!parent) return w.rect;
    // Recursion up the parent chain: the child's rect is offset by its parent's client origin on
    // the screen.
    gdi::Rect origin = client_rect_on_screen(*parent);
    return w.rect.offset(origin.left, origin.top);
}

gdi::Rect Windows::client_rect_on_screen(const Window &w) const {
    gdi::Rect r = screen_rect(w);
    Frame f = frame_of(w.style, w.ex_style);
    // With border 1 and no caption, a window at (10,10)-(110,60) has its client area at
    // (11,11)-(109,59).
    gdi::Rect client{r.left + f.border, r.top + f.border + f.caption, r.right - f.border, r.bottom - f.border};
    // A window smaller than its frame gets an empty client area rather than a negative one.
    if (client.right < client.left) client.right = client.left;
    if (client.bottom < client.top) client.bottom = client.top;
    return client;
}

bool Windows::shown(const Window &w) const {
    if (!(w.style & WS_VISIBLE)) return false;
    if (!w.parent) return true;
    auto parent = find(w.parent);
    // A parent missing from the table makes the child count as hidden.
    return parent && shown(*parent);
}

HWND Windows::top_level(HWND hwnd) const {
    // At most 64 steps up. A longer chain, or one broken by a missing window, yields NULL.
    for (int depth = 0; depth < 64; ++depth) {
        auto w = find(hwnd);
        if (!w) return nullptr;
        if (!w->parent) return hwnd;
        hwnd = w->parent;
    }
    return nullptr;
}

protocol::WindowState Windows::state_of(const Window &w) const {
    protocol::WindowState s;
    {
        std::lock_guard lock(mutex_);
        s.parent = id_of(w.parent);
        s.owner = id_of(w.owner);
        s.thread = w.thread;
        s.class_name = w.cls ? w.cls->name : u"";
        s.text = w.text;
        s.style = w.style;
        s.ex_style = w.ex_style;
        s.id = w.id;
        // screen_rect and client_rect_on_screen call find, which locks the already held recursive
        // lock again.
        s.rect = event_rect(screen_rect(w));
        s.client = event_rect(client_rect_on_screen(w));
        s.visible = (w.style & WS_VISIBLE) ? 1 : 0;
        s.enabled = (w.style & WS_DISABLED) ? 0 : 1;
    }
    return s;
}

void Windows::mirror(const Window &w, bool activate) const {
    protocol::SetWindowStateRequest request;
    request.hwnd = id_of(w.hwnd);
    request.activate = activate ? 1 : 0;
    request.state = state_of(w);
    auto reply = call_server(request);
    // The server may answer with screen areas the change uncovered; they are repainted through
    // expose.
    if (reply && !reply->exposed.empty()) {
        std::vector<gdi::Rect> rects;
        for (const auto &r : reply->exposed) rects.push_back({r.left, r.top, r.right, r.bottom});
        expose(w.hwnd, gdi::Region::from_rects(rects));
    }
}

std::shared_ptr<const WindowClass> Windows::find_class(std::u16string_view name) const {
    static std::once_flag system_classes;
    // The system classes are registered on the first lookup, before the lock is taken here.
    std::call_once(system_classes, register_system_classes);
    std::lock_guard lock(mutex_);
    for (const auto &cls : classes_)
        if (equal_nocase(cls->name, name)) return cls;
    return nullptr;
}

std::u16string Windows::class_of_atom(ATOM atom) const {
    std::lock_guard lock(mutex_);
    for (const auto &cls : classes_)
        if (atom && cls->atom == atom) return cls->name;
    return {};
}

std::u16string class_name(LPCWSTR name) {
    if (!IS_INTRESOURCE(name)) return std::u16string(wide_view(name));
    const auto number = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    std::u16string registered = Windows::instance().class_of_atom(number);
    // An atom that no class holds becomes "#" and its decimal number, such as "#5".
    return registered.empty() ? u"#" + utf8_to_utf16(std::to_string(number)) : registered;
}

bool Windows::register_class(std::shared_ptr<WindowClass> cls) {
    std::lock_guard lock(mutex_);
    for (const auto &existing : classes_)
        if (equal_nocase(existing->name, cls->name)) return false;
    classes_.push_back(std::move(cls));
    return true;
}

DWORD Windows::unregister_class(std::u16string_view name) {
    std::lock_guard lock(mutex_);
    auto found = std::find_if(classes_.begin(), classes_.end(), [&](const auto &cls) { return equal_nocase(cls->name, name); });
    if (found == classes_.end()) return ERROR_CLASS_DOES_NOT_EXIST;
    if ((*found)->system) return ERROR_CLASS_HAS_WINDOWS;
    for (const auto &[hwnd, w] : windows_)
        if (w->cls == *found) return ERROR_CLASS_HAS_WINDOWS;
    classes_.erase(found);
    return ERROR_SUCCESS;
}

void invalidate(Window &w, const gdi::Region &region, bool erase) {
    DWORD thread;
    {
        std::lock_guard lock(Windows::instance().mutex());
        // A window that is not shown collects nothing, so a hidden window keeps no stale region.
        if (!Windows::instance().shown(w)) return;
        gdi::Rect client = Windows::instance().client_rect_on_screen(w);
        // The region is clipped to the client area in client coordinates, from (0,0) to its width
        // and height.
        gdi::Region inside = region.intersected(gdi::Region(gdi::Rect{0, 0, client.width(), client.height()}));
        if (inside.empty()) return;
        w.update = w.update.united(inside);
        w.erase = w.erase || erase;
        thread = w.thread;
    }
    // The thread is woken only after the lock is released.
    if (auto queue = ThreadQueue::of_thread(thread)) queue->wake();
}

void erase_now(HWND hwnd) {
    Windows &windows = Windows::instance();
    auto w = windows.find(hwnd);
    if (!w) return;
    gdi::Region update;
    {
        std::lock_guard lock(windows.mutex());
        // The erase happens once per update: erase is cleared here, and nothing is sent for an
        // empty region or a hidden window.
        if (!w->erase || w->update.empty() || !windows.shown(*w)) return;
        w->erase = false;
        update = w->update;
    }
    HDC dc = window_dc(*w, false, update);
    if (!dc) return;
    bool erased = call_window(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) != 0;
    gdi::destroy_dc(dc);
    std::lock_guard lock(windows.mutex());
    // A zero from WM_ERASEBKGND leaves the background to the painter, and erase_left records that.
    w->erase_left = !erased;
}

void forget_update(Window &w) {
    std::lock_guard lock(Windows::instance().mutex());
    w.update = {};
    w.erase = false;
    w.erase_left = false;
    w.frame_dirty = false;
}

void expose(HWND hwnd, const gdi::Region &screen_area) {
    Windows &windows = Windows::instance();
    std::vector<std::pair<std::shared_ptr<Window>, gdi::Region>> targets;
    {
        std::lock_guard lock(windows.mutex());
        auto top = windows.find(hwnd);
        if (!top) return;
        // The frame is marked even when the area misses every client area.
        top->frame_dirty = true;
        // the window and every shown child under the exposed area, each in its own client coordinates
        std::vector<std::shared_ptr<Window>> pending{top};
        while (!pending.empty()) {
            auto w = pending.back();
            pending.pop_back();
            gdi::Rect client = windows.client_rect_on_screen(*w);
            gdi::Region part = screen_area.intersected(gdi::Region(client));
            // Each part moves from screen to that window's client coordinates: with its client
            // area at (11,35), screen point (20,40) becomes (9,5).
            if (!part.empty()) targets.emplace_back(w, part.offset(-client.left, -client.top));
            for (HWND child : w->children) {
                auto c = windows.find(child);
                // Only children with WS_VISIBLE are followed, and invalidate still rejects any
                // that are not shown.
                if (c && (c->style & WS_VISIBLE)) pending.push_back(c);
            }
        }
    }
    // Invalidation runs after the lock is released; each call locks again.
    for (auto &[w, region] : targets) invalidate(*w, region, true);
    // The top window's thread is woken as well, since a frame-only change leaves invalidate
    // nothing to wake it for.
    if (auto top = windows.find(hwnd))
        if (auto queue = ThreadQueue::of_thread(top->thread)) queue->wake();
}

LRESULT call_window(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto w = Windows::instance().find(hwnd);
    if (!w) return 0;
    // the device brought the window to the foreground: its thread activates it here, in turn
    if (message == protocol::kActivateMessage) {
        activate_from_device(hwnd);
        return 0;
    }
    WNDPROC proc;
    {
        std::lock_guard lock(Windows::instance().mutex());
        // Only the pointer is read under the lock; the procedure runs after the lock is released.
        proc = w->proc;
    }
    return proc ? proc(hwnd, message, wparam, lparam) : 0;
}

}  // namespace ce::gwes
