/*
 * The shared side of every control object: WM_SETFONT and WM_GETFONT are answered from the
 * object's own font field, style and text are read from the window's records, text is written
 * through DefWindowProcW, and notify_parent sends WM_COMMAND to the parent.
 */
#include "gwes/controls/control.h"

#include "gwes/window.h"

namespace ce::gwes::controls {

LRESULT Control::handle_common(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_SETFONT:
        font_ = reinterpret_cast<HFONT>(wparam);
        // A nonzero low word of lparam asks for a redraw, so the whole client area is invalidated
        // and erased.
        if (LOWORD(lparam)) InvalidateRect(hwnd_, nullptr, TRUE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(font_);
    default: return DefWindowProcW(hwnd_, message, wparam, lparam);
    }
}

DWORD Control::style() const { return static_cast<DWORD>(GetWindowLongW(hwnd_, GWL_STYLE)); }

std::u16string Control::text() const {
    auto w = Windows::instance().find(hwnd_);
    // A window the list no longer knows has empty text.
    if (!w) return {};
    std::lock_guard lock(Windows::instance().mutex());
    return w->text;
}

void Control::store_text(std::u16string_view text) const {
    // A string_view need not end in a null, so the text is copied into a string before it is
    // passed as a C string.
    const std::u16string copy(text);
    DefWindowProcW(hwnd_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide(copy)));
}

void Control::notify_parent(WORD code) const {
    // A control without a parent sends nothing.
    if (HWND to = parent())
        SendMessageW(to, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd_), code), reinterpret_cast<LPARAM>(hwnd_));
}

RECT Control::client() const {
    RECT rect{};
    GetClientRect(hwnd_, &rect);
    return rect;
}

}  // namespace ce::gwes::controls
