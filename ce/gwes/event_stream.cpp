// The process's event stream: a thread that takes input, exposures and other processes' messages
// from the server and hands each to the thread that owns the window.
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "gwes/focus.h"
#include "gwes/message_queue.h"
#include "gwes/window.h"
#include "kernel/connection.h"

namespace ce::gwes {

namespace {

bool is_input(UINT message) {
    return (message >= WM_KEYDOWN && message <= WM_SYSCHAR) || (message >= WM_MOUSEMOVE && message <= 0x020E);
}

// Where each key went down: its release goes there too, and is dropped when that window has gone
// meanwhile (an Escape that closed a dialog must not reach the window under it when released).
HWND g_pressed_in[256];

// The window a key message goes to, or NULL to drop it. Only the event stream's thread calls this.
HWND key_target(HWND top, UINT message, WPARAM vk) {
    HWND target = keyboard_target(top);
    if (vk >= 256) return target;
    if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
        g_pressed_in[vk] = target;
    } else if (message == WM_KEYUP || message == WM_SYSKEYUP) {
        HWND pressed = std::exchange(g_pressed_in[vk], nullptr);
        if (pressed && pressed != target) return IsWindow(pressed) ? pressed : nullptr;
    }
    return target;
}

void deliver_message(const protocol::EventRecord &event) {
    HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(event.hwnd));
    UINT message = event.message;
    // keys go to the focus window of the foreground window's thread
    if (message >= WM_KEYDOWN && message <= WM_SYSCHAR) {
        note_key(message, static_cast<WPARAM>(event.wparam));
        hwnd = key_target(hwnd, message, static_cast<WPARAM>(event.wparam));
        // no queue will take it: the key's state changes now, or it would stay down
        if (!hwnd) return note_key_taken(message, static_cast<WPARAM>(event.wparam));
    }
    auto w = Windows::instance().find(hwnd);
    if (!w) return;
    auto queue = ThreadQueue::of_thread(w->thread);
    if (!queue) return;
    WPARAM wparam = static_cast<WPARAM>(event.wparam);
    LPARAM lparam = static_cast<LPARAM>(event.lparam);
    if (is_input(message))
        queue->post_input(hwnd, message, wparam, lparam, POINT{0, 0});
    else
        queue->post(hwnd, message, wparam, lparam);
}

void run_stream(std::unique_ptr<ServerConnection> connection) {
    protocol::Frame frame;
    while (protocol::recv_frame(connection->descriptor(), frame) == protocol::RecvResult::Ok) {
        protocol::EventRecord event;
        if (frame.type != protocol::kEventFrameType || !protocol::decode(frame.payload, event)) continue;
        switch (static_cast<protocol::EventKind>(event.kind)) {
        case protocol::EventKind::Message: deliver_message(event); break;
        case protocol::EventKind::Expose: {
            std::vector<gdi::Rect> rects;
            for (const auto &r : event.rects) rects.push_back({r.left, r.top, r.right, r.bottom});
            expose(reinterpret_cast<HWND>(static_cast<uintptr_t>(event.hwnd)), gdi::Region::from_rects(rects));
            break;
        }
        }
    }
    // the server ends an event stream only by ending itself (or this process's connection)
    server_gone();
}

}  // namespace

// Returns once the stream is open, so that no event for the first window can come too early. The
// stream is opened on the calling thread: handing that to the new thread would make every program's
// start wait for the thread to be scheduled.
void ensure_event_stream() {
    static std::once_flag started;
    std::call_once(started, [] {
        std::unique_ptr<ServerConnection> connection = ServerConnection::open_event_stream();
        if (!connection) return;
        std::thread(run_stream, std::move(connection)).detach();
    });
}

}  // namespace ce::gwes
