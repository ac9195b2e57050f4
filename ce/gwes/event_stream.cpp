// The process's event stream: a thread that takes input, exposures and other processes' messages
// from the server and hands each to the thread that owns the window.
#include <future>
#include <mutex>
#include <thread>

#include "gwes/focus.h"
#include "gwes/message_queue.h"
#include "gwes/window.h"
#include "kernel/connection.h"

namespace ce::gwes {

namespace {

bool is_input(UINT message) {
    return (message >= WM_KEYDOWN && message <= WM_SYSCHAR) || (message >= WM_MOUSEMOVE && message <= 0x020E);
}

void deliver_message(const protocol::EventRecord &event) {
    HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(event.hwnd));
    UINT message = event.message;
    // keys go to the focus window of the foreground window's thread
    if (message >= WM_KEYDOWN && message <= WM_SYSCHAR) {
        note_key(message, static_cast<WPARAM>(event.wparam));
        hwnd = keyboard_target(hwnd);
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

void run_stream(std::promise<void> &opened) {
    ServerConnection *connection = ServerConnection::current();
    bool ok = connection && connection->call(protocol::OpenEventsRequest{});
    opened.set_value();
    if (!ok) return;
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
}

}  // namespace

// Returns once the stream is open, so that no event for the first window can come too early.
void ensure_event_stream() {
    static std::once_flag started;
    std::call_once(started, [] {
        std::promise<void> opened;
        std::future<void> ready = opened.get_future();
        std::thread(run_stream, std::ref(opened)).detach();
        ready.wait();
    });
}

}  // namespace ce::gwes
