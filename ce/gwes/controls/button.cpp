// "BUTTON": push buttons and default push buttons. A click is a press and a release over the
// button, by the pointer or by Space while it has the focus; each gives BN_CLICKED to the parent.
#include "gwes/controls/control.h"
#include "gwes/controls/drawing.h"

namespace ce::gwes::controls {

namespace {

class Button : public Control {
public:
    using Control::Control;

    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam) override {
        switch (message) {
        case WM_PAINT: paint(); return 0;
        case WM_ERASEBKGND: return 1;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: press_by_pointer(); return 0;
        case WM_MOUSEMOVE: track_pointer(lparam); return 0;
        case WM_LBUTTONUP: release_pointer(lparam); return 0;
        case WM_CAPTURECHANGED:
            if (tracking_ && reinterpret_cast<HWND>(lparam) != hwnd()) cancel_press();
            return 0;
        case WM_KEYDOWN:
            if (wparam == VK_SPACE) press_by_key();
            return 0;
        case WM_KEYUP:
            if (wparam == VK_SPACE) release_key();
            return 0;
        case WM_CHAR: return 0;
        case WM_SETFOCUS: repaint(); return 0;
        case WM_KILLFOCUS:
            cancel_press();
            repaint();
            return 0;
        case WM_ENABLE:
            if (!wparam) cancel_press();
            repaint();
            return 0;
        case WM_GETDLGCODE: return DLGC_BUTTON | (is_default() ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
        case WM_SETTEXT: {
            LRESULT result = DefWindowProcW(hwnd(), message, wparam, lparam);
            repaint();
            return result;
        }
        case BM_CLICK:
            if (enabled()) clicked();
            return 0;
        case BM_GETSTATE: return (pushed_ ? BST_PUSHED : 0) | (focused() ? BST_FOCUS : 0);
        case BM_SETSTATE: set_pushed(wparam != 0); return 0;
        case BM_SETSTYLE:
            // the kind of button alone: plain or default push button
            SetWindowLongW(hwnd(), GWL_STYLE, static_cast<LONG>((style() & ~BS_TYPEMASK) | (wparam & BS_TYPEMASK)));
            if (LOWORD(lparam)) repaint();
            return 0;
        default: return handle_common(message, wparam, lparam);
        }
    }

private:
    bool is_default() const { return (style() & BS_TYPEMASK) == BS_DEFPUSHBUTTON; }

    bool inside(LPARAM lparam) const {
        RECT area = client();
        return PtInRect(&area, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)}) != FALSE;
    }

    void set_pushed(bool pushed) {
        if (pushed_ == pushed) return;
        pushed_ = pushed;
        repaint();
    }

    void press_by_pointer() {
        if (!enabled()) return;
        SetFocus(hwnd());
        SetCapture(hwnd());
        tracking_ = true;
        set_pushed(true);
    }

    void track_pointer(LPARAM lparam) {
        if (tracking_) set_pushed(inside(lparam));
    }

    void release_pointer(LPARAM lparam) {
        if (!tracking_) return;
        tracking_ = false;
        ReleaseCapture();
        set_pushed(false);
        if (inside(lparam)) clicked();
    }

    void press_by_key() {
        if (!enabled() || tracking_ || space_down_) return;
        space_down_ = true;
        set_pushed(true);
    }

    void release_key() {
        if (!space_down_) return;
        space_down_ = false;
        set_pushed(false);
        clicked();
    }

    // Focus or capture went elsewhere mid-press: the press ends without a click.
    void cancel_press() {
        space_down_ = false;
        if (tracking_) {
            tracking_ = false;
            if (GetCapture() == hwnd()) ReleaseCapture();
        }
        set_pushed(false);
    }

    void clicked() const { notify_parent(BN_CLICKED); }

    void paint() const {
        PaintDc dc(hwnd());
        if (!dc.get()) return;
        Selected with_font(dc.get(), font());
        const RECT area = client();
        // the parent hears of the painting (WM_CTLCOLORBTN) as on Windows, where a push button
        // keeps its own face whatever brush comes back
        if (HWND to = parent())
            SendMessageW(to, WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc.get()), reinterpret_cast<LPARAM>(hwnd()));
        fill(dc.get(), area, pushed_ ? COLOR_BTNSHADOW : COLOR_BTNFACE);
        frame(dc.get(), area, is_default() ? 2 : 1, COLOR_WINDOWFRAME);
        RECT label = area;
        if (pushed_) OffsetRect(&label, 1, 1);
        SetBkMode(dc.get(), TRANSPARENT);
        SetTextColor(dc.get(), GetSysColor(enabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        const std::u16string caption = text();
        DrawTextW(dc.get(), wide(caption), -1, &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (focused()) {
            RECT ring = area;
            InflateRect(&ring, -3, -3);
            dotted_frame(dc.get(), ring, COLOR_BTNTEXT);
        }
    }

    bool pushed_ = false;    // drawn pressed
    bool tracking_ = false;  // the pointer went down on it and has the capture
    bool space_down_ = false;
};

}  // namespace

LRESULT CALLBACK button_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return control_proc<Button>(hwnd, message, wparam, lparam);
}

}  // namespace ce::gwes::controls
