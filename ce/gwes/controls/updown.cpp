// "msctls_updown32": two arrows that step a position within a range, optionally kept as the text
// of a buddy window beside them. Each step asks the parent first (UDN_DELTAPOS) and tells it after
// (WM_VSCROLL, or WM_HSCROLL for UDS_HORZ, with SB_THUMBPOSITION).
#include <algorithm>
#include <optional>
#include <string>

#include "gwes/controls/control.h"
#include "gwes/controls/drawing.h"

namespace ce::gwes::controls {

namespace {

class UpDown;

// The number a buddy's text holds: an optional '-', digits with optional thousands separators;
// blanks make it no number. An empty buddy holds 0.
std::optional<long long> parse_number(std::u16string_view text) {
    if (text.empty()) return 0;
    bool negative = !text.empty() && text.front() == u'-';
    if (negative) text.remove_prefix(1);
    long long value = 0;
    bool digits = false;
    for (char16_t c : text) {
        if (c == u',') continue;
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + (c - u'0');
        if (value > 0xFFFFFFFFLL) return std::nullopt;
        digits = true;
    }
    if (!digits) return std::nullopt;
    return negative ? -value : value;
}

std::u16string format_number(int value, bool thousands) {
    const std::string digits = std::to_string(value < 0 ? -static_cast<long long>(value) : value);
    std::u16string out = value < 0 ? u"-" : u"";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (thousands && i > 0 && (digits.size() - i) % 3 == 0) out += u',';
        out += static_cast<char16_t>(digits[i]);
    }
    return out;
}

// The buddies whose window procedure an up-down replaced to take the arrow keys.
struct Subclass {
    WNDPROC previous = nullptr;
    std::weak_ptr<UpDown> updown;  // expired once the up-down let go but could not restore the procedure
};

Instances<Subclass> &subclasses() { return immortal<Instances<Subclass>>(); }

LRESULT CALLBACK buddy_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

class UpDown : public Control, public std::enable_shared_from_this<UpDown> {
public:
    using Control::Control;

    LRESULT create(const CREATESTRUCTW &) override {
        if (style() & UDS_AUTOBUDDY) attach(GetWindow(hwnd(), GW_HWNDPREV));
        return 0;
    }

    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam) override {
        switch (message) {
        case WM_PAINT: paint(); return 0;
        case WM_ERASEBKGND: return 1;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: pointer_down(lparam); return 0;
        case WM_LBUTTONUP: pointer_up(); return 0;
        case WM_CAPTURECHANGED:
            if (reinterpret_cast<HWND>(lparam) != hwnd()) release_arrow(false);
            return 0;
        case WM_KEYDOWN:
            if (style() & UDS_ARROWKEYS) arrow_key(wparam);
            return 0;
        case WM_ENABLE: repaint(); return 0;
        // its arrow keys come through the buddy, which has the focus
        case WM_GETDLGCODE: return 0;
        case WM_DESTROY: attach(nullptr, false); return 0;
        case UDM_SETRANGE:
            upper_ = static_cast<short>(LOWORD(lparam));
            lower_ = static_cast<short>(HIWORD(lparam));
            return 0;
        case UDM_GETRANGE: return MAKELONG(static_cast<WORD>(upper_), static_cast<WORD>(lower_));
        case UDM_SETRANGE32:
            lower_ = static_cast<int>(wparam);
            upper_ = static_cast<int>(lparam);
            return 0;
        case UDM_GETRANGE32:
            if (auto *low = reinterpret_cast<LPINT>(wparam)) *low = lower_;
            if (auto *high = reinterpret_cast<LPINT>(lparam)) *high = upper_;
            return 0;
        case UDM_SETPOS: return static_cast<WORD>(set_position(static_cast<short>(LOWORD(lparam))));
        case UDM_SETPOS32: return set_position(static_cast<int>(lparam));
        case UDM_GETPOS: {
            const bool valid = read_buddy();
            return MAKELONG(static_cast<WORD>(position_), valid ? 0 : 1);
        }
        case UDM_GETPOS32: {
            const bool valid = read_buddy();
            if (auto *error = reinterpret_cast<LPBOOL>(lparam)) *error = valid ? FALSE : TRUE;
            return position_;
        }
        case UDM_SETBUDDY: {
            HWND previous = buddy_;
            attach(reinterpret_cast<HWND>(wparam));
            return reinterpret_cast<LRESULT>(previous);
        }
        case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(buddy_);
        default: return handle_common(message, wparam, lparam);
        }
    }

    // An arrow key that reached the buddy: true when it was one of ours.
    bool buddy_key(WPARAM vk) {
        if (!(style() & UDS_ARROWKEYS) || (vk != VK_UP && vk != VK_DOWN)) return false;
        arrow_key(vk);
        return true;
    }

    // The buddy is going away.
    void buddy_gone(HWND buddy) {
        if (buddy_ == buddy) buddy_ = nullptr;
    }

private:
    enum class Part { None, Up, Down };  // Up is the arrow toward the range's upper end

    int low() const { return std::min(lower_, upper_); }
    int high() const { return std::max(lower_, upper_); }
    bool horizontal() const { return (style() & UDS_HORZ) != 0; }

    // Takes a new buddy: moves beside it as the alignment styles ask, and takes its arrow keys.
    void attach(HWND buddy, bool place = true) {
        if (buddy_) release_buddy();
        buddy_ = IsWindow(buddy) ? buddy : nullptr;
        if (!buddy_) return;
        if (place) align_with_buddy();
        if (style() & UDS_ARROWKEYS) {
            auto entry = std::make_shared<Subclass>();
            entry->updown = weak_from_this();
            entry->previous = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(buddy_, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&buddy_proc)));
            subclasses().add(buddy_, entry);
        }
    }

    // Gives the buddy its own procedure back, unless someone replaced ours since; then ours stays
    // in its chain and only passes messages on.
    void release_buddy() {
        if (auto entry = subclasses().find(buddy_)) {
            entry->updown.reset();
            if (GetWindowLongPtrW(buddy_, GWL_WNDPROC) == reinterpret_cast<LONG_PTR>(&buddy_proc)) {
                SetWindowLongPtrW(buddy_, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(entry->previous));
                subclasses().remove(buddy_);
            }
        }
        buddy_ = nullptr;
    }

    // UDS_ALIGNRIGHT (or LEFT): the up-down takes the buddy's height, the width of a scroll bar's
    // arrow (SM_CXVSCROLL) whatever the template said, and the right (or left) end of the buddy's
    // rectangle; the buddy narrows by that width.
    void align_with_buddy() {
        const bool right = (style() & UDS_ALIGNRIGHT) != 0, left = (style() & UDS_ALIGNLEFT) != 0;
        if (!right && !left) return;
        RECT buddy{};
        GetWindowRect(buddy_, &buddy);
        MapWindowPoints(nullptr, GetParent(buddy_), reinterpret_cast<LPPOINT>(&buddy), 2);
        const LONG width = GetSystemMetrics(SM_CXVSCROLL), height = buddy.bottom - buddy.top;
        const LONG buddy_width = std::max<LONG>(0, buddy.right - buddy.left - width);
        if (right) {
            MoveWindow(buddy_, buddy.left, buddy.top, buddy_width, height, TRUE);
            MoveWindow(hwnd(), buddy.left + buddy_width, buddy.top, width, height, TRUE);
        } else {
            MoveWindow(buddy_, buddy.right - buddy_width, buddy.top, buddy_width, height, TRUE);
            MoveWindow(hwnd(), buddy.right - buddy_width - width, buddy.top, width, height, TRUE);
        }
    }

    // With UDS_SETBUDDYINT the buddy's text is the position, when it is a number in the range.
    bool read_buddy() {
        if (!(style() & UDS_SETBUDDYINT) || !buddy_) return true;
        std::u16string text(static_cast<std::size_t>(GetWindowTextLengthW(buddy_)) + 1, u'\0');
        text.resize(static_cast<std::size_t>(GetWindowTextW(buddy_, reinterpret_cast<LPWSTR>(text.data()),
                                                            static_cast<int>(text.size()))));
        auto value = parse_number(text);
        if (!value || *value < low() || *value > high()) return false;
        position_ = static_cast<int>(*value);
        return true;
    }

    void write_buddy() const {
        if (!(style() & UDS_SETBUDDYINT) || !buddy_) return;
        const std::u16string text = format_number(position_, !(style() & UDS_NOTHOUSANDS));
        SetWindowTextW(buddy_, wide(text));
    }

    int set_position(int value) {
        const int previous = position_;
        position_ = std::clamp(value, low(), high());
        write_buddy();
        return previous;
    }

    // One step toward the upper (up) or lower end; at an end it stays, or wraps with UDS_WRAP. The
    // parent hears of every step, one that stayed at an end too.
    void step(Part toward) {
        read_buddy();
        const int delta = ((toward == Part::Up) == (upper_ >= lower_)) ? 1 : -1;
        NMUPDOWN request{};
        request.hdr.hwndFrom = hwnd();
        request.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd()));
        request.hdr.code = UDN_DELTAPOS;
        request.iPos = position_;
        request.iDelta = delta;
        HWND to = parent();
        if (to && SendMessageW(to, WM_NOTIFY, request.hdr.idFrom, reinterpret_cast<LPARAM>(&request))) return;
        long long wanted = static_cast<long long>(position_) + delta;
        if (wanted > high()) wanted = (style() & UDS_WRAP) ? low() : high();
        if (wanted < low()) wanted = (style() & UDS_WRAP) ? high() : low();
        position_ = static_cast<int>(wanted);
        write_buddy();
        if (to)
            SendMessageW(to, horizontal() ? WM_HSCROLL : WM_VSCROLL,
                         MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(position_)), reinterpret_cast<LPARAM>(hwnd()));
    }

    void arrow_key(WPARAM vk) {
        if (!enabled()) return;
        if (vk == VK_UP) step(Part::Up);
        if (vk == VK_DOWN) step(Part::Down);
    }

    // The vertical control's upper half is the up arrow; the horizontal one's right half.
    Part part_at(LPARAM lparam) const {
        const RECT area = client();
        if (horizontal()) return GET_X_LPARAM(lparam) >= area.right / 2 ? Part::Up : Part::Down;
        return GET_Y_LPARAM(lparam) < area.bottom / 2 ? Part::Up : Part::Down;
    }

    void pointer_down(LPARAM lparam) {
        if (!enabled()) return;
        if (buddy_ && IsWindowEnabled(buddy_)) SetFocus(buddy_);
        pressed_ = part_at(lparam);
        SetCapture(hwnd());
        repaint();
        step(pressed_);
    }

    void pointer_up() {
        if (pressed_ == Part::None) return;
        release_arrow(true);
    }

    // The arrow comes up; a release by the user ends the scroll for the parent.
    void release_arrow(bool by_user) {
        if (pressed_ == Part::None) return;
        pressed_ = Part::None;
        if (GetCapture() == hwnd()) ReleaseCapture();
        repaint();
        if (!by_user) return;
        if (HWND to = parent())
            SendMessageW(to, horizontal() ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, static_cast<WORD>(position_)),
                         reinterpret_cast<LPARAM>(hwnd()));
    }

    void paint_arrow(HDC hdc, const RECT &box, Part part) const {
        const bool pressed = pressed_ == part;
        fill(hdc, box, pressed ? COLOR_BTNSHADOW : COLOR_BTNFACE);
        frame(hdc, box, 1, COLOR_WINDOWFRAME);
        const Arrow arrow = horizontal() ? (part == Part::Up ? Arrow::Right : Arrow::Left)
                                         : (part == Part::Up ? Arrow::Up : Arrow::Down);
        RECT inside = box;
        if (pressed) OffsetRect(&inside, 1, 1);
        draw_arrow(hdc, inside, arrow, enabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    }

    void paint() const {
        PaintDc dc(hwnd());
        if (!dc.get()) return;
        const RECT area = client();
        if (horizontal()) {
            const LONG middle = area.right / 2;
            paint_arrow(dc.get(), RECT{0, 0, middle, area.bottom}, Part::Down);
            paint_arrow(dc.get(), RECT{middle, 0, area.right, area.bottom}, Part::Up);
        } else {
            const LONG middle = area.bottom / 2;
            paint_arrow(dc.get(), RECT{0, 0, area.right, middle}, Part::Up);
            paint_arrow(dc.get(), RECT{0, middle, area.right, area.bottom}, Part::Down);
        }
    }

    // The device's default range runs from 100 down to 0, so the up arrow counts down until a
    // program sets its own.
    int lower_ = 100;
    int upper_ = 0;
    int position_ = 0;
    HWND buddy_ = nullptr;
    Part pressed_ = Part::None;
};

LRESULT CALLBACK buddy_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto entry = subclasses().find(hwnd);
    if (!entry) return DefWindowProcW(hwnd, message, wparam, lparam);
    auto updown = entry->updown.lock();
    if (message == WM_KEYDOWN && updown && updown->buddy_key(wparam)) return 0;
    if (message == WM_NCDESTROY) {
        if (updown) updown->buddy_gone(hwnd);
        subclasses().remove(hwnd);
    }
    return CallWindowProcW(entry->previous, hwnd, message, wparam, lparam);
}

}  // namespace

LRESULT CALLBACK updown_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return control_proc<UpDown>(hwnd, message, wparam, lparam);
}

}  // namespace ce::gwes::controls
