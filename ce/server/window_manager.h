// The device's windows as the server sees them: every window of every program (mirrored from the
// programs), the z-order of the top-level ones with a topmost band and owned windows above their
// owners, the foreground window, what of each is visible, and where pointer and keys go.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "event_hub.h"
#include "gwes/gdi/region.h"
#include "protocol/protocol.h"
#include "screen/screen_memory.h"

namespace ce::server {

class WindowManager {
public:
    WindowManager(screen::ScreenMemory &screen, EventHub &events);

    // What the device allows: a parent or owner chain of at most kMaxNesting windows above a window,
    // kMaxPerProcess windows to a process (a tool's connections count as one process) and
    // kMaxWindows in all; a class name of at most kMaxClassName units. The server keeps the first
    // kMaxText units of a window's text, which is what other processes and tools see of it.
    static constexpr uint32_t kMaxNesting = 50;
    static constexpr size_t kMaxPerProcess = 10'000;
    static constexpr size_t kMaxWindows = 65'536;
    static constexpr size_t kMaxClassName = 256;
    static constexpr size_t kMaxText = 1'024;

    // connection: nonzero for a window of a tool's connection, which goes when that connection ends.
    protocol::CreateWindowReply create(uint32_t pid, uint64_t connection, const protocol::WindowState &state);
    void destroy(uint32_t pid, uint32_t hwnd);
    protocol::SetWindowStateReply set_state(uint32_t pid, uint32_t hwnd, const protocol::WindowState &state, bool activate);
    uint32_t set_foreground(uint32_t hwnd);
    uint32_t find(const protocol::FindWindowRequest &request) const;
    protocol::ListWindowsReply list() const;
    uint32_t post(uint32_t hwnd, uint32_t message, uint64_t wparam, uint64_t lparam);
    uint32_t set_capture(uint32_t pid, uint32_t hwnd);
    int32_t show_cursor(uint32_t pid, bool show);
    bool cursor_visible() const;
    // A process ended: its windows go.
    void remove_process(uint32_t pid);
    // A tool's connection ended: the windows it made go.
    void remove_connection(uint64_t connection);

    // Pointer input at a screen point: the left button going down or up, or a move.
    enum class Button { None, Down, Up };
    uint32_t pointer(int x, int y, Button button);
    uint32_t key(uint32_t vk, bool down, bool up);
    uint32_t type_text(const std::u16string &text);

    // Paints the whole screen with what lies on it now: the desktop where no window is, and an
    // exposure to every window for its visible part.
    void repaint_all();

private:
    struct Window {
        uint32_t pid = 0;
        protocol::WindowState state;
        std::vector<uint32_t> children;  // in creation order; later ones lie above
        uint64_t connection = 0;         // the tool connection that made it, 0 for a process's window
    };

    bool is_top_level(const Window &w) const { return w.state.parent == 0; }
    bool topmost(uint32_t hwnd) const;
    void place_on_top(uint32_t hwnd);
    void bring_to_front(uint32_t hwnd);
    void pick_foreground();
    // After pick_foreground: tells the program of a window that came to the foreground, unless the
    // change came from that program itself (pid), which activates its window as it hides or destroys.
    void tell_new_foreground(uint32_t before, uint32_t pid, std::vector<Delivery> &deliveries) const;
    void erase_tree(uint32_t hwnd);
    // Windows above hwnd by parenthood, 0 for a top-level one.
    uint32_t parent_depth(uint32_t hwnd) const;
    // The error with which hwnd may not be owned by owner (0: it may).
    // below: the longest chain of windows that hwnd owns. Makes owner the top-level window it stands for.
    uint32_t owner_refusal(uint32_t hwnd, uint32_t &owner, uint32_t below) const;
    // The longest chain of windows owned by hwnd, one by the next (0: it owns none).
    uint32_t owned_height(uint32_t hwnd) const;
    // The error with which pid may not have one more window (0: it may).
    uint32_t quota_refusal(uint32_t pid) const;
    uint32_t free_handle() const;
    // The state as the server keeps it, or the error with which it is refused.
    uint32_t bound_state(protocol::WindowState &state) const;
    // Recomputes what is visible of each top-level window; returns the exposures to send.
    std::vector<Delivery> relayout();
    uint32_t window_at(int x, int y) const;
    uint32_t top_level_of(uint32_t hwnd) const;
    Delivery message_to(uint32_t hwnd, uint32_t message, uint64_t wparam, uint64_t lparam) const;

    screen::ScreenMemory &screen_;
    EventHub &events_;
    mutable std::mutex mutex_;
    std::map<uint32_t, Window> windows_;
    std::vector<uint32_t> zorder_;  // top-level windows, top first
    std::map<uint32_t, gdi::Region> visible_;
    gdi::Region desktop_;
    uint32_t foreground_ = 0;
    uint32_t capture_ = 0;
    uint32_t pressed_ = 0;  // the window a button press went to, which gets its release
    bool alt_down_ = false, control_down_ = false;  // the keyboard's Alt and Control, for system keys
    std::map<uint32_t, int32_t> cursor_counts_;
    std::map<uint32_t, size_t> per_process_;  // windows of each process
    uint32_t next_hwnd_ = 0x00010010;
};

}  // namespace ce::server
