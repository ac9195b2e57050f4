// "EDIT": a single line of text the user types into. It keeps a caret and a selection, scrolls
// sideways to keep the caret in view, takes only typed digits with ES_NUMBER (a paste, WM_PASTE or
// Ctrl+V, is not filtered), and tells its parent of every change of the text (EN_UPDATE, then
// EN_CHANGE), of an insertion the limit cut short (EN_MAXTEXT) and of the focus. The user's changes
// set the modified flag (EM_GETMODIFY); WM_SETTEXT clears it.
#include <algorithm>
#include <cstdlib>

#include "gwes/clipboard.h"
#include "gwes/controls/control.h"
#include "gwes/controls/drawing.h"

namespace ce::gwes::controls {

namespace {

// A single-line edit on the device takes 30,000 characters until told otherwise, and at most 0x7FFE
// (EM_LIMITTEXT with 0 asks for that most), where a desktop's goes to 0x7FFFFFFE.
constexpr std::size_t kDefaultLimit = 30000;
constexpr std::size_t kLargestLimit = 0x7FFE;
constexpr int kMargin = 2;  // between the client area's sides and the text
constexpr char16_t kCtrlV = 0x16;  // what TranslateMessage makes of V with Control held

bool high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

class Edit : public Control {
public:
    using Control::Control;

    LRESULT create(const CREATESTRUCTW &) override {
        text_ = text();
        return 0;
    }

    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam) override {
        switch (message) {
        case WM_PAINT: paint(); return 0;
        case WM_ERASEBKGND: return 1;
        case WM_CHAR: typed(static_cast<char16_t>(wparam)); return 0;
        case WM_KEYDOWN: key(wparam); return 0;
        case WM_LBUTTONDOWN: pointer_down(lparam); return 0;
        case WM_MOUSEMOVE:
            if (tracking_) move_caret(hit(GET_X_LPARAM(lparam)), true);
            return 0;
        case WM_LBUTTONUP: stop_tracking(); return 0;
        case WM_CAPTURECHANGED:
            if (reinterpret_cast<HWND>(lparam) != hwnd()) tracking_ = false;
            return 0;
        case WM_SETFOCUS:
            repaint();
            notify_parent(EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            stop_tracking();
            repaint();
            notify_parent(EN_KILLFOCUS);
            return 0;
        case WM_ENABLE: repaint(); return 0;
        case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        case WM_SETTEXT: {
            const auto *units = reinterpret_cast<const char16_t *>(lparam);
            text_ = units ? units : u"";
            anchor_ = caret_ = 0;
            modified_ = false;
            changed();
            return TRUE;
        }
        case EM_GETSEL: return get_selection(reinterpret_cast<LPDWORD>(wparam), reinterpret_cast<LPDWORD>(lparam));
        case EM_SETSEL: set_selection(static_cast<int>(wparam), static_cast<int>(lparam)); return 0;
        case WM_PASTE: paste(); return 0;
        case EM_REPLACESEL: {
            const auto *units = reinterpret_cast<const char16_t *>(lparam);
            replace_selection(units ? units : u"");
            return 0;
        }
        case EM_GETMODIFY: return modified_ ? TRUE : FALSE;
        case EM_SETMODIFY: modified_ = wparam != 0; return 0;
        case EM_LIMITTEXT: limit_ = wparam ? std::min<std::size_t>(wparam, kLargestLimit) : kLargestLimit; return 0;
        case EM_GETLIMITTEXT: return static_cast<LRESULT>(limit_);
        default: return handle_common(message, wparam, lparam);
        }
    }

private:
    std::size_t selection_start() const { return std::min(anchor_, caret_); }
    std::size_t selection_end() const { return std::max(anchor_, caret_); }
    bool read_only() const { return (style() & ES_READONLY) != 0; }

    // The next and previous caret positions, never between the halves of a surrogate pair.
    std::size_t next(std::size_t at) const {
        if (at >= text_.size()) return text_.size();
        return at + (high_surrogate(text_[at]) && at + 1 < text_.size() && low_surrogate(text_[at + 1]) ? 2 : 1);
    }
    std::size_t previous(std::size_t at) const {
        if (at == 0) return 0;
        return at - (at >= 2 && low_surrogate(text_[at - 1]) && high_surrogate(text_[at - 2]) ? 2 : 1);
    }

    // The text has changed: the window's copy, then the parent before the screen shows it
    // (EN_UPDATE) and after (EN_CHANGE).
    void changed() {
        store_text(text_);
        notify_parent(EN_UPDATE);
        repaint();
        notify_parent(EN_CHANGE);
    }

    // Puts text where the selection is, as much of it as the limit leaves room for. An insertion
    // the limit cut short is reported (EN_MAXTEXT) and then, as on Windows, as a change, even when
    // nothing of it fitted.
    void replace_selection(std::u16string_view insert) {
        const std::size_t start = selection_start(), end = selection_end();
        const std::size_t kept = text_.size() - (end - start);
        const std::size_t room = kept >= limit_ ? 0 : limit_ - kept;
        const bool cut = insert.size() > room;
        if (cut) {
            insert = insert.substr(0, room);
            notify_parent(EN_MAXTEXT);
        }
        if (insert.empty() && start == end) {
            if (cut) changed();
            return;
        }
        text_.replace(start, end - start, insert);
        anchor_ = caret_ = start + insert.size();
        modified_ = true;
        changed();
    }

    void erase(std::size_t from, std::size_t to) {
        if (from >= to) return;
        text_.erase(from, to - from);
        anchor_ = caret_ = from;
        modified_ = true;
        changed();
    }

    // The clipboard's text in place of the selection, up to its first line break: one line holds none.
    void paste() {
        if (read_only() || !enabled()) return;
        std::u16string pasted = clipboard_text();
        if (pasted.empty()) return;
        pasted.resize(std::min(pasted.find_first_of(u"\r\n"), pasted.size()));
        replace_selection(pasted);
    }

    void typed(char16_t c) {
        if (c == kCtrlV) return paste();
        if (read_only() || !enabled()) return;
        if (c == 0x08) {
            if (selection_start() != selection_end())
                erase(selection_start(), selection_end());
            else
                erase(previous(caret_), caret_);
            return;
        }
        if (c < 0x20 || c == 0x7F) return;
        if ((style() & ES_NUMBER) && (c < u'0' || c > u'9')) return;
        replace_selection(std::u16string_view(&c, 1));
    }

    void key(WPARAM vk) {
        const bool extend = GetKeyState(VK_SHIFT) < 0;
        const bool selected = selection_start() != selection_end();
        switch (vk) {
        case VK_LEFT: move_caret(selected && !extend ? selection_start() : previous(caret_), extend); break;
        case VK_RIGHT: move_caret(selected && !extend ? selection_end() : next(caret_), extend); break;
        case VK_HOME: move_caret(0, extend); break;
        case VK_END: move_caret(text_.size(), extend); break;
        case VK_DELETE:
            if (read_only()) break;
            if (selected)
                erase(selection_start(), selection_end());
            else
                erase(caret_, next(caret_));
            break;
        default: break;
        }
    }

    void move_caret(std::size_t to, bool extend) {
        caret_ = std::min(to, text_.size());
        if (!extend) anchor_ = caret_;
        repaint();
    }

    void pointer_down(LPARAM lparam) {
        if (!focused()) SetFocus(hwnd());
        SetCapture(hwnd());
        tracking_ = true;
        move_caret(hit(GET_X_LPARAM(lparam)), GetKeyState(VK_SHIFT) < 0);
    }

    void stop_tracking() {
        if (!tracking_) return;
        tracking_ = false;
        if (GetCapture() == hwnd()) ReleaseCapture();
    }

    LRESULT get_selection(LPDWORD start, LPDWORD end) const {
        const auto first = static_cast<DWORD>(selection_start()), last = static_cast<DWORD>(selection_end());
        if (start) *start = first;
        if (end) *end = last;
        return (first > 0xFFFF || last > 0xFFFF) ? -1 : MAKELRESULT(first, last);
    }

    // -1 as the start drops the selection; -1 (or any position past the end) as the end is the end.
    void set_selection(int start, int end) {
        auto clamp = [&](int at) { return at < 0 ? text_.size() : std::min<std::size_t>(at, text_.size()); };
        if (start == -1) {
            anchor_ = caret_;
        } else {
            anchor_ = clamp(start);
            caret_ = clamp(end);
        }
        repaint();
    }

    // Where the text's left edge lies in the client area: aligned as the style says while it fits,
    // else scrolled.
    int text_left(int width, int text_width) const {
        const int room = width - 2 * kMargin;
        if (text_width > room) return kMargin - scroll_;
        switch (style() & (ES_CENTER | ES_RIGHT)) {
        case ES_CENTER: return kMargin + (room - text_width) / 2;
        case ES_RIGHT: return kMargin + room - text_width;
        default: return kMargin;
        }
    }

    // Scrolls just enough to show the caret.
    void follow_caret(int width, const std::vector<int> &xs) {
        const int room = width - 2 * kMargin, text_width = xs.back();
        if (text_width <= room) {
            scroll_ = 0;
            return;
        }
        const int caret_x = xs[caret_];
        if (caret_x - scroll_ < 0) scroll_ = caret_x;
        if (caret_x - scroll_ > room) scroll_ = caret_x - room;
        scroll_ = std::clamp(scroll_, 0, text_width - room);
    }

    // The caret position nearest to x in client coordinates.
    std::size_t hit(int x) const {
        WindowDc dc(hwnd());
        if (!dc.get()) return caret_;
        Selected with_font(dc.get(), font());
        const std::vector<int> xs = boundaries(dc.get(), text_);
        const int left = text_left(client().right, xs.back());
        std::size_t best = 0;
        for (std::size_t at = 0; at <= text_.size(); at = next(at)) {
            if (std::abs(left + xs[at] - x) < std::abs(left + xs[best] - x)) best = at;
            if (at == text_.size()) break;
        }
        return best;
    }

    // WM_CTLCOLOREDIT (WM_CTLCOLORSTATIC when it cannot be typed into) lets the parent choose colours.
    HBRUSH background(HDC hdc) const {
        const bool typable = enabled() && !read_only();
        SetTextColor(hdc, GetSysColor(enabled() ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
        SetBkColor(hdc, GetSysColor(typable ? COLOR_WINDOW : COLOR_BTNFACE));
        HBRUSH brush = nullptr;
        if (HWND to = parent())
            brush = reinterpret_cast<HBRUSH>(SendMessageW(to, typable ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC,
                                                          reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hwnd())));
        return brush ? brush : GetSysColorBrush(typable ? COLOR_WINDOW : COLOR_BTNFACE);
    }

    // Non-client frames of child windows are the control's own to draw.
    void paint_border() const {
        if (!(style() & WS_BORDER)) return;
        WindowDc dc(hwnd(), WindowDc::Area::Whole);
        RECT whole{};
        GetWindowRect(hwnd(), &whole);
        if (dc.get()) frame(dc.get(), RECT{0, 0, whole.right - whole.left, whole.bottom - whole.top}, 1, COLOR_WINDOWFRAME);
    }

    void paint() {
        paint_border();
        PaintDc dc(hwnd());
        HDC hdc = dc.get();
        if (!hdc) return;
        Selected with_font(hdc, font());
        const RECT area = client();
        fill(hdc, area, background(hdc));
        const std::vector<int> xs = boundaries(hdc, text_);
        follow_caret(area.right, xs);
        const int left = text_left(area.right, xs.back());
        const int height = line_height(hdc);
        const int top = std::max(0, (static_cast<int>(area.bottom) - height) / 2);
        const RECT inside{kMargin, 0, std::max<LONG>(kMargin, area.right - kMargin), area.bottom};
        SetBkMode(hdc, TRANSPARENT);
        ExtTextOutW(hdc, left, top, ETO_CLIPPED, &inside, wide(text_), static_cast<UINT>(text_.size()), nullptr);

        const std::size_t start = selection_start(), end = selection_end();
        if (start != end && (focused() || (style() & ES_NOHIDESEL))) {
            RECT marked{left + xs[start], top, left + xs[end], top + height};
            IntersectRect(&marked, &marked, &inside);
            fill(hdc, marked, COLOR_HIGHLIGHT);
            SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            ExtTextOutW(hdc, left + xs[start], top, ETO_CLIPPED, &marked, wide(text_) + start,
                        static_cast<UINT>(end - start), nullptr);
        }
        if (focused()) {
            const int x = std::clamp(left + xs[caret_], 0, std::max(0, static_cast<int>(area.right) - 1));
            fill(hdc, RECT{x, top, x + 1, std::min<LONG>(top + height, area.bottom)}, COLOR_WINDOWTEXT);
        }
    }

    std::u16string text_;
    std::size_t anchor_ = 0;  // the selection runs from the anchor to the caret
    std::size_t caret_ = 0;
    std::size_t limit_ = kDefaultLimit;
    bool modified_ = false;
    int scroll_ = 0;  // pixels of the text hidden on the left
    bool tracking_ = false;
};

}  // namespace

LRESULT CALLBACK edit_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return control_proc<Edit>(hwnd, message, wparam, lparam);
}

}  // namespace ce::gwes::controls
