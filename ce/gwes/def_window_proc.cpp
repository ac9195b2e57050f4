// The default handling of messages that a window procedure passes on.
#include <algorithm>

#include "gwes/message_queue.h"
#include "gwes/window.h"
#include "gwes/window_dc.h"
#include "kernel/text.h"

namespace {

using ce::gwes::Windows;

// A top-level window's caption shows the new text at once; the client area has nothing to repaint.
LRESULT set_text(HWND hwnd, LPCWSTR text) {
    auto w = Windows::instance().find(hwnd);
    if (!w) return FALSE;
    bool redraw;
    {
        std::lock_guard lock(Windows::instance().mutex());
        w->text = std::u16string(ce::wide_view(text));
        redraw = !w->parent && Windows::instance().shown(*w);
    }
    Windows::instance().mirror(*w);
    if (redraw) ce::gwes::draw_frame(*w);
    return TRUE;
}

// What moved and what changed size, told from WM_WINDOWPOSCHANGED: WM_MOVE with the client area's
// origin (in the parent's client area, or on the screen), then WM_SIZE with its size.
LRESULT window_pos_changed(HWND hwnd, const WINDOWPOS *pos) {
    if (!pos) return 0;
    if (!(pos->flags & SWP_NOMOVE)) {
        POINT origin{0, 0};
        ClientToScreen(hwnd, &origin);
        if (HWND parent = GetAncestor(hwnd, GA_PARENT)) ScreenToClient(parent, &origin);
        SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
    }
    if (!(pos->flags & SWP_NOSIZE) && IsWindow(hwnd)) {
        RECT client;
        GetClientRect(hwnd, &client);
        SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    }
    return 0;
}

LRESULT get_text(HWND hwnd, WPARAM room, LPWSTR buffer) {
    auto w = Windows::instance().find(hwnd);
    if (!w || !buffer || room == 0) return 0;
    std::lock_guard lock(Windows::instance().mutex());
    size_t count = std::min<size_t>(w->text.size(), room - 1);
    std::copy_n(w->text.data(), count, reinterpret_cast<char16_t *>(buffer));
    buffer[count] = 0;
    return static_cast<LRESULT>(count);
}

LRESULT text_length(HWND hwnd) {
    auto w = Windows::instance().find(hwnd);
    if (!w) return 0;
    std::lock_guard lock(Windows::instance().mutex());
    return static_cast<LRESULT>(w->text.size());
}

// Fills the area to paint with the class's brush (a system colour index + 1 works as a brush).
LRESULT erase_background(HWND hwnd, HDC hdc) {
    auto w = Windows::instance().find(hwnd);
    if (!w || !w->cls || !w->cls->background) return 0;
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(hdc, &client, w->cls->background);
    return 1;
}

// A release over the caption's close box closes the window; over its OK box, it is IDOK.
void press_caption(HWND hwnd, LPARAM lparam) {
    auto w = Windows::instance().find(hwnd);
    if (!w || w->parent) return;
    POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    ClientToScreen(hwnd, &p);
    switch (ce::gwes::caption_button_at(*w, p)) {
    case ce::gwes::CaptionButton::Close: SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0); break;
    case ce::gwes::CaptionButton::Ok: SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0); break;
    case ce::gwes::CaptionButton::None: break;
    }
}

}  // namespace

extern "C" {

LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    switch (Msg) {
    case WM_SETTEXT: return set_text(hWnd, reinterpret_cast<LPCWSTR>(lParam));
    case WM_GETTEXT: return get_text(hWnd, wParam, reinterpret_cast<LPWSTR>(lParam));
    case WM_GETTEXTLENGTH: return text_length(hWnd);
    case WM_ERASEBKGND: return erase_background(hWnd, reinterpret_cast<HDC>(wParam));
    case WM_WINDOWPOSCHANGED: return window_pos_changed(hWnd, reinterpret_cast<const WINDOWPOS *>(lParam));
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hWnd, &ps);
        EndPaint(hWnd, &ps);
        return 0;
    }
    case WM_CLOSE: DestroyWindow(hWnd); return 0;
    case WM_LBUTTONUP: press_caption(hWnd, lParam); return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageW(hWnd, WM_CLOSE, 0, 0);
        return 0;
    default: return 0;
    }
}

LRESULT WINAPI CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    return lpPrevWndFunc ? lpPrevWndFunc(hWnd, Msg, wParam, lParam) : 0;
}

}  // extern "C"
