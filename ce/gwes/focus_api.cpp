// Focus, capture, the cursor, the foreground window, finding windows, and the message loop's
// translate and dispatch.
#include <atomic>
#include <map>

#include "gwes/focus.h"
#include "gwes/message_queue.h"
#include "gwes/window.h"
#include "kernel/text.h"
#include "kernel/connection.h"

namespace ce::gwes {

namespace {

// Each thread's focus window, read and written only under the Windows mutex.
std::map<DWORD, HWND> &focus_by_thread() {
    static std::map<DWORD, HWND> focus;
    return focus;
}

// The active top-level window of each thread: the one its focus is in, or was in last.
std::map<DWORD, HWND> &active_by_thread() {
    static std::map<DWORD, HWND> active;
    return active;
}

// The window is looked up again after WM_NCACTIVATE, since its procedure may destroy it.
void send_activation(HWND window, bool active, HWND other) {
    if (!window || !Windows::instance().find(window)) return;
    call_window(window, WM_NCACTIVATE, active, 0);
    if (!Windows::instance().find(window)) return;
    call_window(window, WM_ACTIVATE, active ? WA_ACTIVE : WA_INACTIVE, reinterpret_cast<LPARAM>(other));
}

// Moves the thread's focus to `target` (nullptr: no focus) and its activation to `target_top`.
HWND change_focus(HWND target, HWND target_top) {
    Windows &windows = Windows::instance();
    DWORD thread = GetCurrentThreadId();
    HWND previous, previous_top;
    {
        // State changes under the lock, but messages are sent only after it is released, so a
        // window procedure that calls SetFocus or GetFocus does not run under it.
        std::lock_guard lock(windows.mutex());
        HWND &focus = focus_by_thread()[thread];
        HWND &active = active_by_thread()[thread];
        previous = focus;
        previous_top = active;
        // Nothing is sent when both focus and activation are unchanged; the previous focus is
        // still returned.
        if (previous == target && previous_top == target_top) return previous;
        focus = target;
        active = target_top;
    }
    // the new window is active before the focus moves into it
    if (previous_top != target_top) send_activation(previous_top, false, target_top);
    if (previous_top != target_top) send_activation(target_top, true, previous_top);
    // Each window is looked up first, since an earlier message may have destroyed it.
    if (previous != target && previous && windows.find(previous))
        call_window(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(target), 0);
    if (previous != target && target && windows.find(target))
        call_window(target, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    return previous;
}

// The capture window, guarded by the Windows mutex.
HWND g_capture = nullptr;
// Atomic because the event stream thread writes the arrived state while any thread reads it; the
// taken state changes as threads take key messages.
std::atomic<bool> g_keys_arrived_down[256];
std::atomic<bool> g_keys_taken_down[256];

bool is_key_message(UINT message) {
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
}

uint32_t id_of(HWND hwnd) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd)); }

}  // namespace

// An unknown `top` is returned as it is, and so is `top` when its thread has no focus.
HWND keyboard_target(HWND top) {
    Windows &windows = Windows::instance();
    auto w = windows.find(top);
    if (!w) return top;
    std::lock_guard lock(windows.mutex());
    auto it = focus_by_thread().find(w->thread);
    if (it == focus_by_thread().end() || !it->second) return top;
    HWND focus = it->second;
    // Focus on a control inside `top` wins; focus in another top-level window of the same thread
    // does not, and `top` gets the key.
    return (focus == top || windows.top_level(focus) == top) ? focus : top;
}

void note_key(UINT message, WPARAM vk) {
    if (vk < 256) g_keys_arrived_down[vk] = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
}

void note_key_taken(UINT message, WPARAM vk) {
    if (vk < 256 && is_key_message(message)) g_keys_taken_down[vk] = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
}

// Acts only when `top` is this thread's active window; hiding any other window changes no focus.
void activate_next(HWND top) {
    Windows &windows = Windows::instance();
    DWORD thread = GetCurrentThreadId();
    {
        std::lock_guard lock(windows.mutex());
        auto it = active_by_thread().find(thread);
        if (it == active_by_thread().end() || it->second != top) return;
    }
    // The server decides which window came forward; this thread takes it only if it is its own.
    HWND next = GetForegroundWindow();
    // When the foreground is still `top`, nothing qualifies and the thread ends with no focus.
    auto w = next != top ? windows.find(next) : nullptr;
    bool ours;
    {
        std::lock_guard lock(windows.mutex());
        // A window of another thread, or one being destroyed or hidden, also leaves the thread
        // with no active window.
        ours = w && w->thread == thread && !w->destroying && windows.shown(*w);
    }
    if (ours)
        change_focus(next, next);
    else
        change_focus(nullptr, nullptr);
}

void activate_from_device(HWND top) {
    Windows &windows = Windows::instance();
    auto w = windows.find(top);
    if (!w) return;
    DWORD thread = GetCurrentThreadId();
    {
        std::lock_guard lock(windows.mutex());
        // Only this thread's shown top-level windows that are not being destroyed are activated
        // here.
        if (w->thread != thread || w->parent || w->destroying || !windows.shown(*w)) return;
        // already active with the focus inside: the focus stays on its control
        auto active = active_by_thread().find(thread);
        auto focus = focus_by_thread().find(thread);
        if (active != active_by_thread().end() && active->second == top && focus != focus_by_thread().end() &&
            focus->second && windows.top_level(focus->second) == top)
            return;
    }
    // the device may have moved on meanwhile
    if (GetForegroundWindow() == top) change_focus(top, top);
}

// Clears the window from every thread's focus and active entries and from the capture.
void forget_focus(HWND hwnd) {
    std::lock_guard lock(Windows::instance().mutex());
    for (auto &[thread, focus] : focus_by_thread())
        if (focus == hwnd) focus = nullptr;
    for (auto &[thread, active] : active_by_thread())
        if (active == hwnd) active = nullptr;
    if (g_capture == hwnd) g_capture = nullptr;
}

}  // namespace ce::gwes

using ce::gwes::Windows;

extern "C" {

// An unknown window sets an error and changes nothing; otherwise the previous focus is returned.
HWND WINAPI SetFocus(HWND hWnd) {
    Windows &windows = Windows::instance();
    if (hWnd && !windows.find(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return NULL;
    }
    // no focus leaves the active window as it is; a window's focus activates its top-level window
    HWND top;
    if (hWnd) {
        top = windows.top_level(hWnd);
    } else {
        std::lock_guard lock(windows.mutex());
        // SetFocus(NULL) keeps the stored active window, so only the focus is cleared and no
        // activation messages are sent.
        top = ce::gwes::active_by_thread()[GetCurrentThreadId()];
    }
    return ce::gwes::change_focus(hWnd, top);
}

HWND WINAPI GetFocus(void) {
    std::lock_guard lock(Windows::instance().mutex());
    auto it = ce::gwes::focus_by_thread().find(GetCurrentThreadId());
    return it == ce::gwes::focus_by_thread().end() ? NULL : it->second;
}

HWND WINAPI GetActiveWindow(void) {
    // Derived from the focus, not the stored active window: a thread with no focus gets NULL.
    HWND focus = GetFocus();
    return focus ? Windows::instance().top_level(focus) : NULL;
}

HWND WINAPI SetActiveWindow(HWND hWnd) {
    HWND previous = GetActiveWindow();
    // The previous window is read before the change; SetForegroundWindow's result is not passed
    // on.
    SetForegroundWindow(hWnd);
    return previous;
}

SHORT WINAPI GetKeyState(int nVirtKey) {
    // Only the down bit is reported; 0x8000 as SHORT is negative, so callers test with < 0 as
    // TranslateMessage does.
    return (nVirtKey >= 0 && nVirtKey < 256 && ce::gwes::g_keys_taken_down[nVirtKey]) ? static_cast<SHORT>(0x8000) : 0;
}

SHORT WINAPI GetAsyncKeyState(int vKey) {
    return (vKey >= 0 && vKey < 256 && ce::gwes::g_keys_arrived_down[vKey]) ? static_cast<SHORT>(0x8000) : 0;
}

HWND WINAPI SetCapture(HWND hWnd) {
    HWND previous;
    {
        std::lock_guard lock(Windows::instance().mutex());
        previous = ce::gwes::g_capture;
        // The local capture changes first, then the server is told; the server's answer does not
        // change the result.
        ce::gwes::g_capture = hWnd;
    }
    ce::call_server(ce::protocol::SetCaptureRequest{ce::gwes::id_of(hWnd)});
    return previous;
}

BOOL WINAPI ReleaseCapture(void) {
    {
        std::lock_guard lock(Windows::instance().mutex());
        ce::gwes::g_capture = nullptr;
    }
    // TRUE is returned whatever the server answers.
    ce::call_server(ce::protocol::SetCaptureRequest{0});
    return TRUE;
}

HWND WINAPI GetCapture(void) {
    std::lock_guard lock(Windows::instance().mutex());
    return ce::gwes::g_capture;
}

int WINAPI ShowCursor(BOOL bShow) {
    // The server's display count, or 0 when it does not reply.
    auto reply = ce::call_server(ce::protocol::ShowCursorRequest{bShow ? 1u : 0u});
    return reply ? reply->count : 0;
}

// Returns the cursor it was given.
HCURSOR WINAPI SetCursor(HCURSOR hCursor) { return hCursor; }

HCURSOR WINAPI LoadCursorW(HINSTANCE, LPCWSTR lpCursorName) {
    // the device has one pointer image; any cursor asked for is that one
    return reinterpret_cast<HCURSOR>(const_cast<LPWSTR>(lpCursorName ? lpCursorName : IDC_ARROW));
}

BOOL WINAPI GetCursorPos(LPPOINT lpPoint) {
    auto reply = ce::call_server(ce::protocol::GetPointerRequest{});
    // The server is asked even when lpPoint is NULL; either failure gives FALSE.
    if (!reply || !lpPoint) return FALSE;
    *lpPoint = POINT{static_cast<LONG>(reply->x), static_cast<LONG>(reply->y)};
    return TRUE;
}

HWND WINAPI FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName) {
    ce::protocol::FindWindowRequest request;
    // The flags let the server tell a null argument apart from an empty string.
    request.has_class = lpClassName ? 1 : 0;
    request.class_name = lpClassName ? ce::gwes::class_name(lpClassName) : std::u16string();
    request.has_title = lpWindowName ? 1 : 0;
    request.title = std::u16string(ce::wide_view(lpWindowName));
    auto reply = ce::call_server(request);
    return reply ? reinterpret_cast<HWND>(static_cast<uintptr_t>(reply->hwnd)) : NULL;
}

BOOL WINAPI SetForegroundWindow(HWND hWnd) {
    auto reply = ce::call_server(ce::protocol::SetForegroundRequest{ce::gwes::id_of(hWnd)});
    // No reply at all is reported as kServerGoneError.
    if (!reply || reply->error) {
        SetLastError(reply ? reply->error : ce::kServerGoneError);
        return FALSE;
    }
    // Focus moves only for this thread's own window when the focus is not already in one of its
    // children; SetFocus on a window that has it already sends nothing.
    if (auto w = Windows::instance().find(hWnd); w && !IsChild(hWnd, GetFocus()) && w->thread == GetCurrentThreadId())
        SetFocus(hWnd);
    return TRUE;
}

HWND WINAPI GetForegroundWindow(void) {
    // The first window the server marks foreground is returned; none gives NULL.
    auto reply = ce::call_server(ce::protocol::ListWindowsRequest{});
    if (!reply) return NULL;
    for (const auto &w : reply->windows)
        if (w.foreground) return reinterpret_cast<HWND>(static_cast<uintptr_t>(w.hwnd));
    return NULL;
}

// Keys that make characters: letters (as typed without shift), digits, and the control keys
// with a character of their own. With Control held, a letter makes its control character (Ctrl+A
// 0x01 to Ctrl+Z 0x1A, so Ctrl+V is 0x16), Enter a line feed and Backspace DEL; a digit makes none.
// With Alt held (WM_SYSKEYDOWN) the character comes as WM_SYSCHAR.
BOOL WINAPI TranslateMessage(const MSG *lpMsg) {
    // Only key presses make characters; releases and other messages give FALSE.
    if (!lpMsg || (lpMsg->message != WM_KEYDOWN && lpMsg->message != WM_SYSKEYDOWN)) return FALSE;
    // a key pressed with Alt held makes its character as WM_SYSCHAR: a dialog's mnemonic
    const UINT char_message = lpMsg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    // GetKeyState gives Control as it was when this key was taken from the queue, not as it is
    // now.
    const bool control = GetKeyState(VK_CONTROL) < 0;
    WPARAM vk = lpMsg->wParam;
    WPARAM ch = 0;
    // 'V' (0x56) with Control gives 0x56 - 0x41 + 1 = 0x16; without it, 'v'.
    if (vk >= 'A' && vk <= 'Z') ch = control ? vk - 'A' + 1 : vk - 'A' + 'a';
    else if (vk >= '0' && vk <= '9') ch = control ? 0 : vk;
    else if (vk == VK_SPACE) ch = vk;
    else if (vk == VK_RETURN) ch = control ? '\n' : '\r';
    else if (vk == VK_ESCAPE) ch = 0x1B;
    else if (vk == VK_TAB) ch = '\t';
    else if (vk == VK_BACK) ch = control ? 0x7F : 0x08;
    // Keys with no character, such as arrows, post nothing.
    if (!ch) return FALSE;
    // The character is posted, so it reaches the window after the key press is handled, with the
    // press's lParam.
    return PostMessageW(lpMsg->hwnd, char_message, ch, lpMsg->lParam);
}

LRESULT WINAPI DispatchMessageW(const MSG *lpMsg) {
    // A message with no window is not dispatched and gives 0.
    if (!lpMsg || !lpMsg->hwnd) return 0;
    return ce::gwes::call_window(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

}  // extern "C"
