// The windows of this process: classes, the window objects and their tree, the non-client frame,
// and the mirror of each window that the server keeps for z-order, input and tools.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "gwes/gdi/region.h"
#include "protocol/protocol.h"
#include "windows.h"

namespace ce::gwes {

struct WindowClass {
    std::u16string name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    int window_extra = 0;
    bool system = false;  // the system's own: no program unregisters it
    ATOM atom = 0;        // what RegisterClass returned for it
};

struct Window {
    HWND hwnd = nullptr;
    DWORD thread = 0;
    std::shared_ptr<const WindowClass> cls;
    WNDPROC proc = nullptr;
    HWND parent = nullptr;  // NULL for a top-level window
    HWND owner = nullptr;
    std::vector<HWND> children;  // in creation order; later ones lie above
    gdi::Rect rect;              // relative to the parent's client area, or the screen for a top-level window
    DWORD style = 0;
    DWORD ex_style = 0;
    UINT id = 0;
    HINSTANCE instance = nullptr;
    std::u16string text;
    LONG_PTR user_data = 0;
    std::vector<LONG_PTR> extra;  // cbWndExtra bytes, as pointer-sized slots
    gdi::Region update;           // client coordinates
    bool erase = false;           // WM_ERASEBKGND is still to come
    bool erase_left = false;      // WM_ERASEBKGND came and left the background to the painter (fErase)
    bool frame_dirty = false;     // the non-client frame needs drawing
    bool destroying = false;
};

// Sizes of the frame around a client area.
struct Frame {
    int border = 0;
    int caption = 0;
};
Frame frame_of(DWORD style, DWORD ex_style);
constexpr int kCaptionHeight = 24;

// Every window of the process. One lock guards the table and the windows' fields; it is never held
// while a window procedure runs.
class Windows {
public:
    static Windows &instance();

    std::recursive_mutex &mutex() { return mutex_; }
    std::shared_ptr<Window> find(HWND hwnd) const;
    void add(std::shared_ptr<Window> window);
    void remove(HWND hwnd);
    std::vector<std::shared_ptr<Window>> all() const;

    // Geometry, under the lock.
    gdi::Rect screen_rect(const Window &w) const;         // the whole window on the screen
    gdi::Rect client_rect_on_screen(const Window &w) const;
    bool shown(const Window &w) const;                    // visible with all its ancestors
    HWND top_level(HWND hwnd) const;

    // What the server's mirror keeps of the window: its place on the screen, style and text.
    protocol::WindowState state_of(const Window &w) const;
    // Sends the window's state to the server's mirror; activate: a top-level window shown now
    // comes to the front.
    void mirror(const Window &w, bool activate = false) const;

    std::shared_ptr<const WindowClass> find_class(std::u16string_view name) const;
    // The name of the class a program registered as `atom`; empty for none.
    std::u16string class_of_atom(ATOM atom) const;
    bool register_class(std::shared_ptr<WindowClass> cls);
    // ERROR_SUCCESS, or why the class stays: none of that name, a system class, or windows of it.
    DWORD unregister_class(std::u16string_view name);

private:
    mutable std::recursive_mutex mutex_;
    std::map<HWND, std::shared_ptr<Window>> windows_;
    std::vector<std::shared_ptr<const WindowClass>> classes_;
};

// A class as a program names it: by its name, or by the atom RegisterClass gave it ("#n" for
// another number, as a resource's ordinal names a predefined class).
std::u16string class_name(LPCWSTR name);

// Registers the system's own classes (controls); called once, the first time a class is looked up.
void register_system_classes();
// ShowWindow, and SetWindowPos's showing and hiding (which send no WM_SHOWWINDOW).
BOOL show_window(HWND hwnd, int show_command, bool send_show_message);
// WM_WINDOWPOSCHANGING or WM_WINDOWPOSCHANGED with the window's place in its parent.
void send_window_pos(HWND hwnd, UINT message, const gdi::Rect &rect, UINT flags);
// The up-down control's class, once per process (InitCommonControls).
void register_updown_class();

// Adds to a window's update region (client coordinates) and wakes its thread; a window that is not
// shown has no update region.
void invalidate(Window &w, const gdi::Region &region, bool erase);
// Sends the WM_ERASEBKGND a window's update region waits for, now, on that region: as the window is
// shown or grows, or GetUpdateRect is asked to erase.
void erase_now(HWND hwnd);
// A window hidden has nothing to paint.
void forget_update(Window &w);
// The exposed part of the screen for a top-level window of this process, from the server.
void expose(HWND hwnd, const gdi::Region &screen_area);

// Starts, once, the thread that takes this process's events from the server.
void ensure_event_stream();

// Calls a window procedure; 0 for a window that has gone.
LRESULT call_window(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace ce::gwes
