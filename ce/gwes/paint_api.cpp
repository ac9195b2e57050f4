// Update regions and painting: InvalidateRect, BeginPaint, GetDC and their partners.
#include <memory>
#include <utility>
#include <vector>

#include "gwes/gdi/gdi.h"
#include "gwes/message_queue.h"
#include "gwes/window.h"
#include "gwes/window_dc.h"

namespace {

using ce::gwes::Window;
using ce::gwes::Windows;

// A region in the window's client coordinates, always from (0, 0): a client area on screen at
// (100, 50)-(300, 250) gives (0, 0)-(200, 200).
ce::gdi::Region client_area(const Window &w) {
    ce::gdi::Rect client = Windows::instance().client_rect_on_screen(w);
    return ce::gdi::Region(ce::gdi::Rect{0, 0, client.width(), client.height()});
}

// The area of a window, and of the shown children under it when the window does not clip them
// (WS_CLIPCHILDREN), as Windows invalidates: a parent's painting covers its children.
void invalidate_with_children(const std::shared_ptr<Window> &top, const ce::gdi::Region &area, bool erase) {
    // Targets are gathered under the windows lock and invalidated only after it is released.
    Windows &windows = Windows::instance();
    std::vector<std::pair<std::shared_ptr<Window>, ce::gdi::Region>> targets;
    {
        std::lock_guard lock(windows.mutex());
        ce::gdi::Rect top_client = windows.client_rect_on_screen(*top);
        // The area is moved to screen coordinates once, so each child's share is an intersection
        // with its client rectangle, moved back to the child's own coordinates. With the top
        // client at (100, 50), area (0, 0)-(50, 50) becomes (100, 50)-(150, 100); a child client
        // at (120, 60)-(220, 160) gets (120, 60)-(150, 100), which is (0, 0)-(30, 40) in its own
        // coordinates.
        ce::gdi::Region screen_area = area.offset(top_client.left, top_client.top);
        // The top window always gets the whole area, whether or not it clips its children.
        targets.emplace_back(top, area);
        std::vector<std::shared_ptr<Window>> pending;
        if (!(top->style & WS_CLIPCHILDREN)) pending.push_back(top);
        while (!pending.empty()) {
            auto w = pending.back();
            pending.pop_back();
            for (HWND child : w->children) {
                auto c = windows.find(child);
                // Hidden or unknown children are skipped together with everything below them.
                if (!c || !(c->style & WS_VISIBLE)) continue;
                ce::gdi::Rect client = windows.client_rect_on_screen(*c);
                ce::gdi::Region part = screen_area.intersected(ce::gdi::Region(client));
                if (part.empty()) continue;
                targets.emplace_back(c, part.offset(-client.left, -client.top));
                // A child that clips its children stops the walk there, but still takes its own
                // part.
                if (!(c->style & WS_CLIPCHILDREN)) pending.push_back(c);
            }
        }
    }
    for (auto &[w, region] : targets) ce::gwes::invalidate(*w, region, erase);
}

}  // namespace

extern "C" {

BOOL WINAPI InvalidateRect(HWND hWnd, const RECT *lpRect, BOOL bErase) {
    auto w = Windows::instance().find(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // A NULL rectangle means the whole client area.
    ce::gdi::Region area = lpRect ? ce::gdi::Region(ce::gdi::Rect::from_win32(*lpRect)) : client_area(*w);
    invalidate_with_children(w, area, bErase != FALSE);
    return TRUE;
}

BOOL WINAPI ValidateRect(HWND hWnd, const RECT *lpRect) {
    auto w = Windows::instance().find(hWnd);
    if (!w) return FALSE;
    std::lock_guard lock(Windows::instance().mutex());
    if (lpRect)
        w->update = w->update.subtracted(ce::gdi::Region(ce::gdi::Rect::from_win32(*lpRect)));
    else
        w->update = {};
    // Once nothing is left to paint, the pending erase flags go too, so a later BeginPaint does
    // not erase.
    if (w->update.empty()) w->erase = w->erase_left = false;
    return TRUE;
}

BOOL WINAPI GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase) {
    auto w = Windows::instance().find(hWnd);
    if (!w) return FALSE;
    // The erase runs before the update region is read.
    if (bErase) ce::gwes::erase_now(hWnd);
    std::lock_guard lock(Windows::instance().mutex());
    if (lpRect) *lpRect = w->update.bounds().to_win32();
    return !w->update.empty();
}

BOOL WINAPI RedrawWindow(HWND hWnd, const RECT *lprcUpdate, HRGN, UINT flags) {
    // Of the flags, only invalidate, erase and update-now are acted on, and the region handle is
    // not read.
    if (flags & RDW_INVALIDATE) InvalidateRect(hWnd, lprcUpdate, (flags & RDW_ERASE) != 0);
    if (flags & RDW_UPDATENOW) UpdateWindow(hWnd);
    return TRUE;
}

HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
    auto w = Windows::instance().find(hWnd);
    if (!w || !lpPaint) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return NULL;
    }
    ce::gdi::Region update;
    bool erase, erase_left, frame;
    {
        std::lock_guard lock(Windows::instance().mutex());
        // The update region and flags are taken and cleared together under the lock, so anything
        // invalidated after this starts a new update region.
        update = std::move(w->update);
        w->update = {};
        erase = w->erase;
        w->erase = false;
        erase_left = w->erase_left;
        w->erase_left = false;
        frame = w->frame_dirty;
        w->frame_dirty = false;
    }
    // The frame is drawn here only for windows with no parent.
    if (frame && !w->parent) ce::gwes::draw_frame(*w);
    *lpPaint = PAINTSTRUCT{};
    lpPaint->hdc = ce::gwes::window_dc(*w, false, update);
    // rcPaint is the bounds of the region taken above. When an erase was pending, fErase comes
    // from WM_ERASEBKGND: TRUE if the DC exists and the window procedure answered 0. Otherwise
    // fErase carries erase_left.
    lpPaint->rcPaint = update.bounds().to_win32();
    // erased already when the window was shown or grew, or GetUpdateRect erased: not again
    lpPaint->fErase = erase ? lpPaint->hdc && !ce::gwes::call_window(hWnd, WM_ERASEBKGND,
                                                                     reinterpret_cast<WPARAM>(lpPaint->hdc), 0)
                            : erase_left;
    return lpPaint->hdc;
}

BOOL WINAPI EndPaint(HWND, const PAINTSTRUCT *lpPaint) {
    // Destroys the DC BeginPaint made; a NULL hdc is skipped.
    if (lpPaint && lpPaint->hdc) ce::gdi::destroy_dc(lpPaint->hdc);
    return TRUE;
}

HDC WINAPI GetDC(HWND hWnd) {
    auto w = Windows::instance().find(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return NULL;
    }
    // Unlike BeginPaint, no update region is passed.
    return ce::gwes::window_dc(*w, false, std::nullopt);
}

HDC WINAPI GetWindowDC(HWND hWnd) {
    auto w = Windows::instance().find(hWnd);
    return w ? ce::gwes::window_dc(*w, true, std::nullopt) : NULL;
}

int WINAPI ReleaseDC(HWND, HDC hDC) { return ce::gdi::destroy_dc(hDC) ? 1 : 0; }

}  // extern "C"
