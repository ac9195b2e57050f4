// "STATIC": a text (left, centred or right, wrapped at words, broken at '\n', the block centred
// vertically with SS_CENTERIMAGE) or, with SS_BITMAP, a bitmap of the program's resources named
// by the window's text, drawn at the top-left; the control takes the bitmap's size unless
// SS_CENTERIMAGE keeps it.
#include <optional>
#include <string>

#include "gwes/controls/control.h"
#include "gwes/controls/drawing.h"

namespace ce::gwes::controls {

namespace {

// The bitmap a text names. An ordinal, as a dialog template writes it ({0xFFFF, id}), shows as
// the text "#id".
struct BitmapName {
    std::u16string text;
    std::optional<WORD> ordinal;
};

BitmapName bitmap_name(LPCWSTR text) {
    if (!text) return {};
    const auto *units = reinterpret_cast<const char16_t *>(text);
    if (units[0] != 0xFFFF) return {units, std::nullopt};
    BitmapName name{u"#", units[1]};
    for (char c : std::to_string(units[1])) name.text += static_cast<char16_t>(c);
    return name;
}

class Static : public Control {
public:
    using Control::Control;

    LRESULT create(const CREATESTRUCTW &cs) override {
        if (is_bitmap()) show_bitmap(bitmap_name(cs.lpszName));
        return 0;
    }

    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam) override {
        switch (message) {
        case WM_PAINT: paint(); return 0;
        case WM_ERASEBKGND: return 1;
        case WM_GETDLGCODE: return DLGC_STATIC;
        case WM_ENABLE: repaint(); return 0;
        case WM_SETTEXT: {
            if (is_bitmap()) {
                show_bitmap(bitmap_name(reinterpret_cast<LPCWSTR>(lparam)));
                repaint();
                return TRUE;
            }
            LRESULT result = DefWindowProcW(hwnd(), message, wparam, lparam);
            repaint();
            return result;
        }
        case STM_SETIMAGE: {
            if (wparam != IMAGE_BITMAP) return 0;
            // the previous image, even one the control loaded, is the caller's from now on
            HBITMAP previous = image_;
            loaded_.release();
            image_ = reinterpret_cast<HBITMAP>(lparam);
            fit_to_image();
            repaint();
            return reinterpret_cast<LRESULT>(previous);
        }
        case STM_GETIMAGE: return wparam == IMAGE_BITMAP ? reinterpret_cast<LRESULT>(image_) : 0;
        default: return handle_common(message, wparam, lparam);
        }
    }

private:
    DWORD kind() const { return style() & SS_TYPEMASK; }
    bool is_bitmap() const { return kind() == SS_BITMAP; }

    // A bitmap the control loaded itself is its own, and goes with it or with the next one.
    void show_bitmap(const BitmapName &name) {
        store_text(name.text);
        auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(hwnd(), GWL_HINSTANCE));
        if (name.ordinal)
            loaded_.reset(LoadBitmapW(instance, MAKEINTRESOURCEW(*name.ordinal)));
        else
            loaded_.reset(name.text.empty() ? nullptr : LoadBitmapW(instance, wide(name.text)));
        image_ = static_cast<HBITMAP>(loaded_.get());
        fit_to_image();
    }

    void fit_to_image() {
        BITMAP info{};
        if ((style() & SS_CENTERIMAGE) || !image_ || !GetObjectW(image_, sizeof info, &info)) return;
        SetWindowPos(hwnd(), nullptr, 0, 0, info.bmWidth, info.bmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // The parent may choose the colours, as WM_CTLCOLORSTATIC lets it; else the dialog's face.
    HBRUSH background(HDC hdc) const {
        SetTextColor(hdc, GetSysColor(enabled() ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
        SetBkColor(hdc, GetSysColor(COLOR_BTNFACE));
        HBRUSH brush = nullptr;
        if (HWND to = parent())
            brush = reinterpret_cast<HBRUSH>(
                SendMessageW(to, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hwnd())));
        return brush ? brush : GetSysColorBrush(COLOR_BTNFACE);
    }

    void paint() const {
        PaintDc dc(hwnd());
        if (!dc.get()) return;
        const RECT area = client();
        fill(dc.get(), area, background(dc.get()));
        if (is_bitmap())
            paint_bitmap(dc.get(), area);
        else
            paint_text(dc.get(), area);
    }

    void paint_bitmap(HDC hdc, const RECT &area) const {
        BITMAP info{};
        if (!image_ || !GetObjectW(image_, sizeof info, &info)) return;
        MemoryDc source(hdc);
        Selected with_image(source.get(), image_);
        int x = 0, y = 0;
        if (style() & SS_CENTERIMAGE) {
            x = (area.right - info.bmWidth) / 2;
            y = (area.bottom - info.bmHeight) / 2;
        }
        BitBlt(hdc, x, y, info.bmWidth, info.bmHeight, source.get(), 0, 0, SRCCOPY);
    }

    void paint_text(HDC hdc, const RECT &area) const {
        const std::u16string caption = text();
        if (caption.empty()) return;
        Selected with_font(hdc, font());
        UINT format = DT_EXPANDTABS;
        switch (kind()) {
        case SS_CENTER: format |= DT_CENTER | DT_WORDBREAK; break;
        case SS_RIGHT: format |= DT_RIGHT | DT_WORDBREAK; break;
        case SS_LEFTNOWORDWRAP:
        case SS_SIMPLE: break;
        default: format |= DT_WORDBREAK; break;
        }
        if (style() & SS_NOPREFIX) format |= DT_NOPREFIX;
        RECT box = area;
        if (style() & SS_CENTERIMAGE) {
            RECT measured = area;
            DrawTextW(hdc, wide(caption), -1, &measured, format | DT_CALCRECT);
            const LONG height = measured.bottom - measured.top;
            if (height < area.bottom - area.top) box.top = area.top + (area.bottom - area.top - height) / 2;
        }
        SetBkMode(hdc, TRANSPARENT);
        DrawTextW(hdc, wide(caption), -1, &box, format);
    }

    OwnedObject loaded_;
    HBITMAP image_ = nullptr;
};

}  // namespace

LRESULT CALLBACK static_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return control_proc<Static>(hwnd, message, wparam, lparam);
}

}  // namespace ce::gwes::controls
