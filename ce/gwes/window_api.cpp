// Window classes and windows: creation, destruction, showing, geometry, texts and window data.
#include <algorithm>

#include "gwes/focus.h"
#include "gwes/message_queue.h"
#include "gwes/window.h"
#include "gwes/window_dc.h"
#include "kernel/connection.h"
#include "kernel/text.h"

namespace {

using ce::gwes::Window;
using ce::gwes::Windows;

// Sets the thread's last error and hands back `value`, so each failure path is one return.
template <class T> T fail(DWORD error, T value) {
    SetLastError(error);
    return value;
}

// Handles and the server's window ids convert both ways as the same 32-bit number.
uint32_t id_of(HWND hwnd) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd)); }
HWND hwnd_of(uint32_t id) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(id)); }

using ce::gwes::class_name;

// The part of its parent a child window covers, repainted there when the child goes or moves.
void invalidate_under(const Window &child) {
    // child.rect is already relative to the parent's client area, which is the space invalidate
    // takes.
    auto parent = Windows::instance().find(child.parent);
    if (parent) ce::gwes::invalidate(*parent, ce::gdi::Region(child.rect), true);
}

void invalidate_whole(Window &w) {
    ce::gdi::Rect client = Windows::instance().client_rect_on_screen(w);
    // The frame is marked dirty even when invalidate dropped the region because the window is not
    // shown.
    ce::gwes::invalidate(w, ce::gdi::Region(ce::gdi::Rect{0, 0, client.width(), client.height()}), true);
    w.frame_dirty = true;
}

void destroy_tree(HWND hwnd) {
    auto w = Windows::instance().find(hwnd);
    // destroying makes a second call for the same window, from a procedure or an owner chain,
    // return at once.
    if (!w || w->destroying) return;
    w->destroying = true;
    // WM_DESTROY reaches a window before its children and WM_NCDESTROY after all of them. The
    // window leaves the table last, so procedures can still find it throughout.
    ce::gwes::call_window(hwnd, WM_DESTROY, 0, 0);
    std::vector<HWND> children;
    {
        std::lock_guard lock(Windows::instance().mutex());
        // A copy, since a procedure may change the list during the recursion.
        children = w->children;
    }
    for (HWND child : children) destroy_tree(child);
    ce::gwes::call_window(hwnd, WM_NCDESTROY, 0, 0);
    ce::gwes::forget_focus(hwnd);
    Windows::instance().remove(hwnd);
}

std::shared_ptr<Window> window_or_fail(HWND hwnd) {
    auto w = Windows::instance().find(hwnd);
    if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

// Child windows move on the screen with their parent: the server's copy follows.
void mirror_descendants(const Window &w) {
    std::vector<HWND> children;
    {
        std::lock_guard lock(Windows::instance().mutex());
        children = w.children;
    }
    for (HWND child : children) {
        if (auto c = Windows::instance().find(child)) {
            // Depth first: each child is sent, then its own children, since all their screen
            // positions follow the moved parent.
            Windows::instance().mirror(*c);
            mirror_descendants(*c);
        }
    }
}

// Moves and sizes a window (rect relative to its parent's client area or the screen); returns
// SWP_NOMOVE and SWP_NOSIZE for what did not change. A child is repainted whole and the part of
// its parent it left is repainted; a window that grew gets the strips its client area gained
// (the old border's column and row with them) repainted, erased at once; the rest keeps its pixels.
UINT place(Window &w, const ce::gdi::Rect &rect) {
    Windows &windows = Windows::instance();
    bool moved, sized, grew, shown;
    {
        // The recursive lock stays held across invalidate and invalidate_under, which take it
        // again.
        std::lock_guard lock(windows.mutex());
        moved = w.rect.left != rect.left || w.rect.top != rect.top;
        sized = w.rect.width() != rect.width() || w.rect.height() != rect.height();
        if (!moved && !sized) return SWP_NOMOVE | SWP_NOSIZE;
        shown = windows.shown(w);
        // This runs before w.rect changes, so the parent repaints the area the child is leaving.
        if (w.parent && shown) invalidate_under(w);
        ce::gdi::Rect old_client = windows.client_rect_on_screen(w);
        w.rect = rect;
        ce::gdi::Rect client = windows.client_rect_on_screen(w);
        // Growth is judged on the client area, in either dimension.
        grew = client.width() > old_client.width() || client.height() > old_client.height();
        if (w.parent) {
            invalidate_whole(w);
        } else if (grew) {
            // Only the new strips of a grown top-level window: growing from 100x50 to 120x60 gives
            // (100,0)-(120,60) joined with (0,50)-(120,60).
            ce::gdi::Region strips = ce::gdi::Region(ce::gdi::Rect{old_client.width(), 0, client.width(), client.height()})
                                         .united(ce::gdi::Region(
                                             ce::gdi::Rect{0, old_client.height(), client.width(), client.height()}));
            ce::gwes::invalidate(w, strips, true);
        }
    }
    // Server calls, frame drawing and erasing come after the lock is released.
    windows.mirror(w);
    mirror_descendants(w);
    if (shown && sized && !w.parent) ce::gwes::draw_frame(w);
    // The gained area is erased now rather than at the next WM_PAINT.
    if (shown && grew) ce::gwes::erase_now(w.hwnd);
    // Here at least one of moved and sized holds, so at most one flag is returned.
    return (moved ? 0 : SWP_NOMOVE) | (sized ? 0 : SWP_NOSIZE);
}

// WM_SIZE and WM_MOVE as a new window is created, before it is shown.
void announce_place(HWND hwnd) {
    RECT client;
    // WM_SIZE carries the client width and height, which GetClientRect puts in right and bottom.
    GetClientRect(hwnd, &client);
    ce::gwes::call_window(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    // The client origin ends in the parent's client coordinates, or stays in screen coordinates
    // for a top-level window.
    if (HWND parent = GetAncestor(hwnd, GA_PARENT)) ScreenToClient(parent, &origin);
    // The procedure may have destroyed the window during WM_SIZE.
    if (IsWindow(hwnd)) ce::gwes::call_window(hwnd, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
}

}  // namespace

namespace ce::gwes {

// WM_WINDOWPOSCHANGING or WM_WINDOWPOSCHANGED: the window's place in its parent and the change's flags.
void send_window_pos(HWND hwnd, UINT message, const ce::gdi::Rect &rect, UINT flags) {
    // The structure lives on this stack frame, so the pointer in lparam is valid only during the
    // call.
    WINDOWPOS pos{hwnd, nullptr, rect.left, rect.top, rect.width(), rect.height(), flags};
    call_window(hwnd, message, 0, reinterpret_cast<LPARAM>(&pos));
}

// Shows or hides a window in Windows' order: WM_SHOWWINDOW (ShowWindow only), WM_WINDOWPOSCHANGING,
// the change, activation and focus for a top-level window shown active, its background erased
// (a dialog's WM_CTLCOLORDLG), or for a hidden child its parent's under it, WM_WINDOWPOSCHANGED;
// then, for a hidden active window, the window the device puts in its place is activated.
BOOL show_window(HWND hWnd, int nCmdShow, bool send_show_message) {
    auto w = window_or_fail(hWnd);
    if (!w) return FALSE;
    Windows &windows = Windows::instance();
    // SW_MINIMIZE hides the window as SW_HIDE does; every other command shows it.
    bool show = nCmdShow != SW_HIDE && nCmdShow != SW_MINIMIZE;
    bool was_visible;
    {
        std::lock_guard lock(windows.mutex());
        was_visible = (w->style & WS_VISIBLE) != 0;
    }
    // When nothing changes, no message is sent, and the return is the visibility before the call.
    if (show == was_visible) return was_visible;
    if (send_show_message) call_window(hWnd, WM_SHOWWINDOW, show, 0);
    bool activate = show && nCmdShow != SW_SHOWNA && nCmdShow != SW_SHOWNOACTIVATE && !(w->ex_style & WS_EX_NOACTIVATE);
    UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW) |
                 (activate ? 0 : SWP_NOACTIVATE);
    // Each message may destroy the window, so the table is checked both before and after
    // WM_WINDOWPOSCHANGING.
    if (windows.find(hWnd)) send_window_pos(hWnd, WM_WINDOWPOSCHANGING, w->rect, flags);
    if (!windows.find(hWnd)) return was_visible;
    bool uncovers_parent;
    {
        std::lock_guard lock(windows.mutex());
        // Checked again under the lock, since a procedure may have shown or hidden the window
        // during WM_WINDOWPOSCHANGING.
        if (((w->style & WS_VISIBLE) != 0) == show) return was_visible;
        // Evaluated before WS_VISIBLE is cleared, while shown still reports the child as visible.
        uncovers_parent = !show && w->parent && windows.shown(*w);
        if (uncovers_parent) invalidate_under(*w);
        w->style = show ? (w->style | WS_VISIBLE) : (w->style & ~WS_VISIBLE);
        // Runs after WS_VISIBLE is set, since invalidate ignores a window that is not shown.
        if (show && w->parent) invalidate_whole(*w);
    }
    // A hidden window's pending update region and erase flags are dropped.
    if (!show) forget_update(*w);
    windows.mirror(*w, activate);
    // Focus moves to the window unless it already rests on one of its children.
    if (activate && !w->parent && !IsChild(hWnd, GetFocus())) SetFocus(hWnd);
    if (show) erase_now(hWnd);
    // The parent's background under the hidden child is erased at once.
    if (uncovers_parent) erase_now(w->parent);
    if (windows.find(hWnd)) send_window_pos(hWnd, WM_WINDOWPOSCHANGED, w->rect, flags);
    // When a top-level window is hidden, activate_next passes activation on.
    if (!show && !w->parent) activate_next(hWnd);
    return was_visible;
}

}  // namespace ce::gwes

extern "C" {

ATOM WINAPI RegisterClassW(const WNDCLASSW *lpWndClass) {
    // A class needs a name and a procedure; without either, registration fails with
    // ERROR_INVALID_PARAMETER.
    if (!lpWndClass || !lpWndClass->lpszClassName || !lpWndClass->lpfnWndProc) return fail(ERROR_INVALID_PARAMETER, ATOM(0));
    auto cls = std::make_shared<ce::gwes::WindowClass>();
    cls->name = class_name(lpWndClass->lpszClassName);
    cls->style = lpWndClass->style;
    cls->proc = lpWndClass->lpfnWndProc;
    cls->instance = lpWndClass->hInstance;
    cls->icon = lpWndClass->hIcon;
    cls->cursor = lpWndClass->hCursor;
    cls->background = lpWndClass->hbrBackground;
    // A negative cbWndExtra counts as 0.
    cls->window_extra = std::max(0, lpWndClass->cbWndExtra);
    static ATOM next_atom = 0xC000;
    // The atom counter is read and advanced under the table lock, and only after a successful
    // registration. A refused class therefore uses no atom, and classes get 0xC000, 0xC001 and so
    // on in order.
    std::lock_guard lock(Windows::instance().mutex());
    cls->atom = next_atom;
    if (!Windows::instance().register_class(cls)) return fail(ERROR_CLASS_ALREADY_EXISTS, ATOM(0));
    return next_atom++;
}

BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE) {
    // Names given as atoms resolve through class_name before the lookup.
    const DWORD error = Windows::instance().unregister_class(class_name(lpClassName));
    return error == ERROR_SUCCESS ? TRUE : fail(error, FALSE);
}

BOOL WINAPI GetClassInfoW(HINSTANCE, LPCWSTR lpClassName, LPWNDCLASSW lpWndClass) {
    auto cls = Windows::instance().find_class(class_name(lpClassName));
    // The filled structure has cbClsExtra 0, no menu name, and the caller's own class-name
    // pointer.
    if (!cls || !lpWndClass) return fail(ERROR_CANNOT_FIND_WND_CLASS, FALSE);
    *lpWndClass = WNDCLASSW{cls->style, cls->proc, 0, cls->window_extra, cls->instance, cls->icon,
                            cls->cursor, cls->background, NULL, lpClassName};
    return TRUE;
}

HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y,
                            int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam) {
    // When ce::fault_active reports "window.create", creation fails with ERROR_NOT_ENOUGH_MEMORY
    // before anything is built.
    if (ce::fault_active(u"window.create")) return fail(ERROR_NOT_ENOUGH_MEMORY, HWND(NULL));
    Windows &windows = Windows::instance();
    auto cls = windows.find_class(class_name(lpClassName));
    if (!cls) return fail(ERROR_CANNOT_FIND_WND_CLASS, HWND(NULL));
    bool child = (dwStyle & WS_CHILD) != 0;
    auto parent = hWndParent ? windows.find(hWndParent) : nullptr;
    if (hWndParent && !parent) return fail(ERROR_INVALID_WINDOW_HANDLE, HWND(NULL));
    // A WS_CHILD window needs a parent that exists. A window without WS_CHILD that is given a
    // parent is instead owned by that parent's top-level window.
    if (child && !parent) return fail(ERROR_INVALID_PARAMETER, HWND(NULL));

    auto w = std::make_shared<Window>();
    w->thread = GetCurrentThreadId();
    w->cls = cls;
    w->proc = cls->proc;
    w->parent = child ? hWndParent : NULL;
    w->owner = child ? NULL : (hWndParent ? windows.top_level(hWndParent) : NULL);
    // WS_VISIBLE is held back, so the window starts hidden and ShowWindow shows it after
    // WM_CREATE, WM_SIZE and WM_MOVE.
    w->style = dwStyle & ~WS_VISIBLE;
    w->ex_style = dwExStyle;
    // A child's hMenu is its control id; a top-level window gets 0.
    w->id = child ? static_cast<UINT>(reinterpret_cast<uintptr_t>(hMenu)) : 0;
    w->instance = hInstance;
    w->text = std::u16string(ce::wide_view(lpWindowName));
    // cbWndExtra is rounded up to whole pointer-sized slots: 10 bytes with 8-byte slots gives 2.
    w->extra.assign((cls->window_extra + sizeof(LONG_PTR) - 1) / sizeof(LONG_PTR), 0);
    // CW_USEDEFAULT sizes the window to the whole screen and places it at 0.
    int width = nWidth == CW_USEDEFAULT ? GetSystemMetrics(SM_CXSCREEN) : nWidth;
    int height = nHeight == CW_USEDEFAULT ? GetSystemMetrics(SM_CYSCREEN) : nHeight;
    int x = X == CW_USEDEFAULT ? 0 : X, y = Y == CW_USEDEFAULT ? 0 : Y;
    // Negative sizes become 0.
    w->rect = ce::gdi::Rect::from_size(x, y, std::max(0, width), std::max(0, height));

    // The event stream starts before the server learns of the window.
    ce::gwes::ensure_event_stream();
    // the server's mirror starts as the window is: hidden, at its place
    ce::protocol::CreateWindowRequest request;
    request.state = windows.state_of(*w);
    auto reply = ce::call_server(request);
    // No reply means the server is gone; a reply may also carry its own error code.
    if (!reply) return fail(ce::kServerGoneError, HWND(NULL));
    if (reply->error) return fail(reply->error, HWND(NULL));
    w->hwnd = hwnd_of(reply->hwnd);
    // The window enters the table and its parent's child list before WM_CREATE, so calls from its
    // procedure find it. A new child goes last, above the older ones.
    windows.add(w);
    if (parent) {
        std::lock_guard lock(windows.mutex());
        parent->children.push_back(w->hwnd);
    }

    // CREATESTRUCTW takes cy, cx, y, x in that order, after the defaults were applied to size and
    // position.
    CREATESTRUCTW create{lpParam, hInstance, hMenu, hWndParent, height, width, y, x,
                         static_cast<LONG>(dwStyle), lpWindowName, lpClassName, dwExStyle};
    // A return of -1 from WM_CREATE destroys the window and fails creation.
    if (ce::gwes::call_window(w->hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(w->hwnd);
        return fail(ERROR_INVALID_PARAMETER, HWND(NULL));
    }
    // The procedure may have destroyed the window during WM_CREATE, or during WM_SIZE or WM_MOVE
    // below.
    if (!Windows::instance().find(w->hwnd)) return fail(ERROR_INVALID_WINDOW_HANDLE, HWND(NULL));
    announce_place(w->hwnd);
    if (!Windows::instance().find(w->hwnd)) return fail(ERROR_INVALID_WINDOW_HANDLE, HWND(NULL));
    if (dwStyle & WS_VISIBLE) ShowWindow(w->hwnd, SW_SHOW);
    return w->hwnd;
}

BOOL WINAPI DestroyWindow(HWND hWnd) {
    auto w = window_or_fail(hWnd);
    if (!w) return FALSE;
    Windows &windows = Windows::instance();
    // windows it owns go first, as on the device
    for (const auto &other : windows.all())
        if (other->owner == hWnd) DestroyWindow(other->hwnd);
    // a shown window is hidden first, as ShowWindow hides a child and SetWindowPos a top-level
    // window: its parent repaints under it, or another window is activated in its place
    bool visible;
    {
        std::lock_guard lock(windows.mutex());
        // A window whose destruction has already begun is not hidden again.
        visible = (w->style & WS_VISIBLE) != 0 && !w->destroying;
    }
    // A child is hidden with WM_SHOWWINDOW, a top-level window without it.
    if (visible) ce::gwes::show_window(hWnd, SW_HIDE, w->parent != nullptr);
    // The messages sent while hiding may already have destroyed the window.
    if (!windows.find(hWnd)) return TRUE;
    destroy_tree(hWnd);
    // w still holds the window after destroy_tree removed it from the table, so its parent field
    // can be read here.
    if (auto parent = windows.find(w->parent)) {
        std::lock_guard lock(windows.mutex());
        std::erase(parent->children, hWnd);
    }
    // The server's reply is not examined.
    ce::call_server(ce::protocol::DestroyWindowRequest{id_of(hWnd)});
    return TRUE;
}

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) { return ce::gwes::show_window(hWnd, nCmdShow, true); }

BOOL WINAPI UpdateWindow(HWND hWnd) {
    auto w = window_or_fail(hWnd);
    if (!w) return FALSE;
    bool needs;
    {
        std::lock_guard lock(Windows::instance().mutex());
        needs = !w->update.empty() || w->frame_dirty;
    }
    // WM_PAINT is sent straight to the procedure, not queued, and only when there is something to
    // paint.
    if (needs) ce::gwes::call_window(hWnd, WM_PAINT, 0, 0);
    // then the children that wait for painting, as Windows' UpdateWindow does
    std::vector<HWND> children;
    {
        std::lock_guard lock(Windows::instance().mutex());
        children = w->children;
    }
    // The recursion reaches each shown descendant, parents before children.
    for (HWND child : children)
        if (IsWindowVisible(child)) UpdateWindow(child);
    return TRUE;
}

BOOL WINAPI IsWindow(HWND hWnd) { return Windows::instance().find(hWnd) != nullptr; }

BOOL WINAPI IsWindowVisible(HWND hWnd) {
    auto w = Windows::instance().find(hWnd);
    std::lock_guard lock(Windows::instance().mutex());
    return w && Windows::instance().shown(*w);
}

BOOL WINAPI IsWindowEnabled(HWND hWnd) {
    auto w = Windows::instance().find(hWnd);
    return w && !(w->style & WS_DISABLED);
}

BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable) {
    auto w = window_or_fail(hWnd);
    if (!w) return FALSE;
    bool was_disabled;
    {
        std::lock_guard lock(Windows::instance().mutex());
        was_disabled = (w->style & WS_DISABLED) != 0;
        // Asking for the state the window already has returns at once, with no message and no
        // mirror.
        if (was_disabled == !bEnable) return was_disabled;
        w->style = bEnable ? (w->style & ~WS_DISABLED) : (w->style | WS_DISABLED);
    }
    // Disabling takes focus away when it is on the window or anywhere inside it.
    if (!bEnable && (GetFocus() == hWnd || IsChild(hWnd, GetFocus()))) SetFocus(NULL);
    ce::gwes::call_window(hWnd, WM_ENABLE, bEnable, 0);
    Windows::instance().mirror(*w);
    // a control repaints in its new state; a top-level window's picture does not change with it
    if (w->parent) invalidate_whole(*w);
    return was_disabled;
}

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
    auto w = window_or_fail(hWnd);
    if (!w || !lpRect) return FALSE;
    std::lock_guard lock(Windows::instance().mutex());
    // Client coordinates start at (0,0), so the rectangle's right and bottom are its width and
    // height.
    ce::gdi::Rect client = Windows::instance().client_rect_on_screen(*w);
    *lpRect = RECT{0, 0, client.width(), client.height()};
    return TRUE;
}

BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect) {
    auto w = window_or_fail(hWnd);
    if (!w || !lpRect) return FALSE;
    std::lock_guard lock(Windows::instance().mutex());
    *lpRect = Windows::instance().screen_rect(*w).to_win32();
    return TRUE;
}

BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL) {
    // The repaint flag is ignored.
    return SetWindowPos(hWnd, NULL, X, Y, nWidth, nHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
    auto w = window_or_fail(hWnd);
    if (!w) return FALSE;
    // Only a top-level window records HWND_TOPMOST or HWND_NOTOPMOST, in its extended style.
    if (!(uFlags & SWP_NOZORDER) && !w->parent) {
        std::lock_guard lock(Windows::instance().mutex());
        if (hWndInsertAfter == HWND_TOPMOST) w->ex_style |= WS_EX_TOPMOST;
        if (hWndInsertAfter == HWND_NOTOPMOST) w->ex_style &= ~WS_EX_TOPMOST;
    }
    // a move or a size is announced around it: WM_WINDOWPOSCHANGING with what the caller asked (the
    // procedure may change it), WM_WINDOWPOSCHANGED with where the window is, SWP_NOMOVE and SWP_NOSIZE
    // added for what did not change, and none when nothing did; showing and hiding announce themselves
    if ((uFlags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE)) {
        // The procedure may rewrite pos. The new place is built from pos after the call, keeping
        // only the move and size its flags still allow.
        WINDOWPOS pos{hWnd, hWndInsertAfter, X, Y, cx, cy, uFlags & ~(SWP_SHOWWINDOW | SWP_HIDEWINDOW)};
        ce::gwes::call_window(hWnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
        if (!Windows::instance().find(hWnd)) return FALSE;
        ce::gdi::Rect rect;
        {
            std::lock_guard lock(Windows::instance().mutex());
            rect = w->rect;
        }
        // A move keeps the size: the rect is shifted so its corner lands on pos.x and pos.y.
        if (!(pos.flags & SWP_NOMOVE)) rect = rect.offset(pos.x - rect.left, pos.y - rect.top);
        if (!(pos.flags & SWP_NOSIZE))
            rect = ce::gdi::Rect::from_size(rect.left, rect.top, std::max(0, pos.cx), std::max(0, pos.cy));
        // place adds SWP_NOMOVE and SWP_NOSIZE for what did not actually change.
        UINT flags = pos.flags | place(*w, rect);
        if ((flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE) && Windows::instance().find(hWnd))
            ce::gwes::send_window_pos(hWnd, WM_WINDOWPOSCHANGED, rect, flags);
    }
    // SetWindowPos shows and hides without WM_SHOWWINDOW
    if (uFlags & SWP_SHOWWINDOW) ce::gwes::show_window(hWnd, (uFlags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW, false);
    if (uFlags & SWP_HIDEWINDOW) ce::gwes::show_window(hWnd, SW_HIDE, false);
    // A z-order change that activates brings a visible top-level window to the foreground, unless
    // it was sent to the bottom.
    if (!(uFlags & SWP_NOZORDER) && !(uFlags & SWP_NOACTIVATE) && !w->parent && hWndInsertAfter != HWND_BOTTOM &&
        IsWindowVisible(hWnd))
        SetForegroundWindow(hWnd);
    return TRUE;
}

BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
    auto w = window_or_fail(hWnd);
    if (!w || !lpPoint) return FALSE;
    std::lock_guard lock(Windows::instance().mutex());
    ce::gdi::Rect client = Windows::instance().client_rect_on_screen(*w);
    lpPoint->x += client.left;
    lpPoint->y += client.top;
    return TRUE;
}

BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint) {
    auto w = window_or_fail(hWnd);
    if (!w || !lpPoint) return FALSE;
    std::lock_guard lock(Windows::instance().mutex());
    ce::gdi::Rect client = Windows::instance().client_rect_on_screen(*w);
    lpPoint->x -= client.left;
    lpPoint->y -= client.top;
    return TRUE;
}

int WINAPI MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints) {
    // A null handle stands for the screen, whose origin is (0,0).
    POINT from{0, 0}, to{0, 0};
    if (hWndFrom) ClientToScreen(hWndFrom, &from);
    if (hWndTo) ClientToScreen(hWndTo, &to);
    // From a client area at (10,20) to one at (5,5), dx is 5 and dy is 15; the return packs them
    // as the low and high words.
    LONG dx = from.x - to.x, dy = from.y - to.y;
    for (UINT i = 0; i < cPoints; ++i) {
        lpPoints[i].x += dx;
        lpPoints[i].y += dy;
    }
    return MAKELONG(dx, dy);
}

BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
    if (!window_or_fail(hWnd)) return FALSE;
    // The text is set through the window's own WM_SETTEXT handling.
    return static_cast<BOOL>(SendMessageW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)));
}

int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
    // A null buffer or a count of 0 or less returns 0 without sending WM_GETTEXT.
    if (!window_or_fail(hWnd) || !lpString || nMaxCount <= 0) return 0;
    return static_cast<int>(SendMessageW(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
}

int WINAPI GetWindowTextLengthW(HWND hWnd) {
    if (!window_or_fail(hWnd)) return 0;
    return static_cast<int>(SendMessageW(hWnd, WM_GETTEXTLENGTH, 0, 0));
}

LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex) {
    auto w = window_or_fail(hWnd);
    if (!w) return 0;
    std::lock_guard lock(Windows::instance().mutex());
    switch (nIndex) {
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    // A top-level window reports its owner here.
    case GWL_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    case GWL_ID: return w->id;
    // Styles pass through LONG, so bit 31 comes back sign-extended in the LONG_PTR.
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->ex_style);
    case GWL_USERDATA: return w->user_data;
    default: break;
    }
    // Any other index addresses the extra slots. It must be nonnegative and a multiple of
    // sizeof(LONG), and its quotient must be below the slot count.
    size_t slot = static_cast<size_t>(nIndex) / sizeof(LONG);
    if (nIndex < 0 || nIndex % sizeof(LONG) || slot >= w->extra.size()) return fail(ERROR_INVALID_PARAMETER, LONG_PTR(0));
    return w->extra[slot];
}

LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    auto w = window_or_fail(hWnd);
    if (!w) return 0;
    // The previous value is read first; an index the getter refuses is refused again below.
    LONG_PTR previous = GetWindowLongPtrW(hWnd, nIndex);
    bool restyled = false;
    {
        std::lock_guard lock(Windows::instance().mutex());
        switch (nIndex) {
        case GWL_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(dwNewLong); break;
        // The id and both styles are part of the server's mirror, so they are sent again; the
        // procedure, user data and extra slots are not.
        case GWL_ID: w->id = static_cast<UINT>(dwNewLong); restyled = true; break;
        case GWL_STYLE: w->style = static_cast<DWORD>(dwNewLong); restyled = true; break;
        case GWL_EXSTYLE: w->ex_style = static_cast<DWORD>(dwNewLong); restyled = true; break;
        case GWL_USERDATA: w->user_data = dwNewLong; break;
        default: {
            size_t slot = static_cast<size_t>(nIndex) / sizeof(LONG);
            if (nIndex < 0 || nIndex % sizeof(LONG) || slot >= w->extra.size()) return fail(ERROR_INVALID_PARAMETER, LONG_PTR(0));
            w->extra[slot] = dwNewLong;
        }
        }
    }
    if (restyled) Windows::instance().mirror(*w);
    return previous;
}

LONG WINAPI GetWindowLongW(HWND hWnd, int nIndex) { return static_cast<LONG>(GetWindowLongPtrW(hWnd, nIndex)); }

LONG WINAPI SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong) {
    return static_cast<LONG>(SetWindowLongPtrW(hWnd, nIndex, dwNewLong));
}

HWND WINAPI GetParent(HWND hWnd) {
    auto w = window_or_fail(hWnd);
    if (!w) return NULL;
    return w->parent ? w->parent : w->owner;
}

BOOL WINAPI IsChild(HWND hWndParent, HWND hWnd) {
    // Walks up the parents for at most 64 steps. hWnd must lie strictly below hWndParent, and
    // reaching a top-level window ends with FALSE.
    for (int depth = 0; hWnd && depth < 64; ++depth) {
        auto w = Windows::instance().find(hWnd);
        if (!w || !w->parent) return FALSE;
        if (w->parent == hWndParent) return TRUE;
        hWnd = w->parent;
    }
    return FALSE;
}

HWND WINAPI GetWindow(HWND hWnd, UINT uCmd) {
    auto w = window_or_fail(hWnd);
    if (!w) return NULL;
    Windows &windows = Windows::instance();
    std::vector<HWND> siblings;
    {
        std::lock_guard lock(windows.mutex());
        if (uCmd == GW_OWNER) return w->owner;
        if (uCmd == GW_CHILD) return w->children.empty() ? NULL : w->children.front();
        // Any other command numbered above GW_HWNDPREV gets NULL.
        if (uCmd > GW_HWNDPREV) return NULL;
        if (w->parent) {
            auto parent = windows.find(w->parent);
            if (!parent) return NULL;
            siblings = parent->children;
        }
    }
    // a top-level window's siblings are every program's top-level windows, in the server's z-order
    if (!w->parent) {
        auto reply = ce::call_server(ce::protocol::ListWindowsRequest{});
        if (!reply) return fail(ce::kServerGoneError, HWND(NULL));
        for (const auto &listed : reply->windows)
            if (listed.depth == 0) siblings.push_back(hwnd_of(listed.hwnd));
    }
    if (siblings.empty()) return NULL;
    // A window missing from the list has no next or previous sibling, though first and last are
    // still answered.
    auto it = std::find(siblings.begin(), siblings.end(), hWnd);
    switch (uCmd) {
    case GW_HWNDFIRST: return siblings.front();
    case GW_HWNDLAST: return siblings.back();
    case GW_HWNDNEXT: return (it == siblings.end() || it + 1 == siblings.end()) ? NULL : *(it + 1);
    case GW_HWNDPREV: return (it == siblings.begin() || it == siblings.end()) ? NULL : *(it - 1);
    default: return NULL;
    }
}

HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem) {
    auto w = window_or_fail(hDlg);
    if (!w) return NULL;
    Windows &windows = Windows::instance();
    std::lock_guard lock(windows.mutex());
    // Only direct children are searched, in creation order, and the first with the id wins.
    for (HWND child : w->children) {
        auto c = windows.find(child);
        if (c && static_cast<int>(c->id) == nIDDlgItem) return child;
    }
    return fail(ERROR_CONTROL_ID_NOT_FOUND, HWND(NULL));
}

int WINAPI GetDlgCtrlID(HWND hWnd) {
    auto w = window_or_fail(hWnd);
    return w ? static_cast<int>(w->id) : 0;
}

int WINAPI GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount) {
    auto w = window_or_fail(hWnd);
    if (!w || !lpClassName || nMaxCount <= 0) return 0;
    std::u16string_view name = w->cls ? std::u16string_view(w->cls->name) : std::u16string_view();
    // The copy is cut to leave room for the terminator: nMaxCount 4 and "BUTTON" give "BUT" and
    // return 3.
    size_t count = std::min<size_t>(name.size(), static_cast<size_t>(nMaxCount) - 1);
    std::copy_n(name.data(), count, reinterpret_cast<char16_t *>(lpClassName));
    lpClassName[count] = 0;
    return static_cast<int>(count);
}

HWND WINAPI GetAncestor(HWND hWnd, UINT gaFlags) {
    auto w = window_or_fail(hWnd);
    if (!w) return NULL;
    // GA_PARENT gives NULL for a top-level window, since owners are not parents here.
    if (gaFlags == GA_PARENT) return w->parent;
    // Any other flag gives the top-level ancestor; GA_ROOTOWNER then follows owners for at most 64
    // steps.
    HWND root = Windows::instance().top_level(hWnd);
    if (gaFlags == GA_ROOTOWNER) {
        for (int depth = 0; depth < 64; ++depth) {
            auto top = Windows::instance().find(root);
            if (!top || !top->owner) break;
            root = top->owner;
        }
    }
    return root;
}

DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
    auto w = Windows::instance().find(hWnd);
    if (!w) return 0;
    // Every window in the table belongs to this process.
    if (lpdwProcessId) *lpdwProcessId = GetCurrentProcessId();
    return w->thread;
}

}  // extern "C"
