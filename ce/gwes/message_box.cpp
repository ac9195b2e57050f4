// MessageBoxW: the system's own box, its text wrapped and centred above its buttons, modal.
#include <algorithm>

#include "gwes/dialog.h"
#include "kernel/text.h"

namespace {

constexpr int kMargin = 12, kGap = 10, kButtonWidth = 64, kButtonHeight = 24;

// The box starts with the focus on its default button (MB_DEFBUTTON1 or 2).
void focus_default_button(HWND hDlg) {
    // The low word of DM_GETDEFID's result is the default button's id; the focus moves only if a
    // child with that id exists.
    LRESULT def = SendMessageW(hDlg, DM_GETDEFID, 0, 0);
    if (HWND button = GetDlgItem(hDlg, LOWORD(def))) SetFocus(button);
}

BOOL CALLBACK BoxProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM) {
    if (uMsg == WM_INITDIALOG) {
        focus_default_button(hDlg);
        return FALSE;  // the focus is placed: the dialog manager leaves it there
    }
    if (uMsg != WM_COMMAND) return FALSE;
    int id = LOWORD(wParam);
    // Escape or the close box on a box without Cancel stand for its only button
    if (id == IDCANCEL && !GetDlgItem(hDlg, IDCANCEL)) id = IDOK;
    // Other command ids leave the box open, and every WM_COMMAND is reported as handled.
    if (id == IDOK || id == IDCANCEL) EndDialog(hDlg, id);
    return TRUE;
}

// Pixels in dialog units of the system font, rounded up.
int16_t units_x(int pixels, SIZE base) { return static_cast<int16_t>((pixels * 4 + base.cx - 1) / base.cx); }
// Dialog units are 4 per base width across and 8 per base height down. With a base of 8 x 16, 12
// pixels give (48 + 7) / 8 = 6 units across and (96 + 15) / 16 = 6 units down.
int16_t units_y(int pixels, SIZE base) { return static_cast<int16_t>((pixels * 8 + base.cy - 1) / base.cy); }

ce::gwes::DialogItem button(int id, const char16_t *text, int x, int y, SIZE base, bool is_default) {
    ce::gwes::DialogItem item;
    item.style = WS_VISIBLE | WS_TABSTOP | (is_default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    item.x = units_x(x, base);
    item.y = units_y(y, base);
    item.cx = units_x(kButtonWidth, base);
    item.cy = units_y(kButtonHeight, base);
    item.id = static_cast<uint32_t>(id);
    item.window_class.ordinal = 0x80;
    item.title.text = text;
    return item;
}

}  // namespace

extern "C" int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
    // Only the button-set bits of uType are checked; any set other than OK or OK/Cancel fails with
    // ERROR_INVALID_PARAMETER.
    UINT kind = uType & 0x0F;
    if (kind != MB_OK && kind != MB_OKCANCEL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    HFONT font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    SIZE base = ce::gwes::base_units(font);
    std::u16string text(ce::wide_view(lpText));

    HDC dc = CreateCompatibleDC(NULL);
    HGDIOBJ old = SelectObject(dc, font);
    // The text wraps within three quarters of the screen width, at most 420 pixels. DT_CALCRECT
    // measures instead of drawing, leaving the wrapped text's size in measure.
    RECT measure{0, 0, std::min(GetSystemMetrics(SM_CXSCREEN) * 3 / 4, 420), 0};
    DrawTextW(dc, reinterpret_cast<LPCWSTR>(text.c_str()), -1, &measure, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    DeleteDC(dc);

    int buttons = kind == MB_OKCANCEL ? 2 : 1;
    // The buttons sit side by side, kGap apart: two buttons give 64 + 10 + 64 = 138 pixels.
    int row = buttons * kButtonWidth + (buttons - 1) * kGap;
    // The box is as wide as the text or the button row, whichever is wider, plus a margin on each
    // side; text_height is never less than one line of the system font.
    int width = std::max<int>(measure.right - measure.left, row) + 2 * kMargin;
    int text_height = std::max<int>(measure.bottom - measure.top, base.cy);
    int height = kMargin + text_height + kGap + kButtonHeight + kMargin;

    ce::gwes::DialogTemplate box;
    box.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
    box.ex_style = (uType & MB_TOPMOST) ? WS_EX_TOPMOST : 0;
    box.cx = units_x(width, base);
    box.cy = units_y(height, base);
    box.title = lpCaption ? std::u16string(ce::wide_view(lpCaption)) : u"Error";
    ce::gwes::DialogItem label;
    label.style = WS_VISIBLE | SS_CENTER | SS_NOPREFIX;
    label.x = units_x(kMargin, base);
    label.y = units_y(kMargin, base);
    // The label fills the box's width less both margins, computed in dialog units so its rounding
    // matches the box's own.
    label.cx = static_cast<int16_t>(box.cx - 2 * units_x(kMargin, base));
    label.cy = units_y(text_height, base);
    label.id = 0xFFFF;
    label.window_class.ordinal = 0x82;
    label.title.text = text;
    box.items.push_back(label);
    // The button row is centred: a width of 200 and a row of 138 start it at x = 31.
    int x = (width - row) / 2, y = kMargin + text_height + kGap;
    // OK is the default unless MB_DEFBUTTON2 picks the second of two buttons; on a one-button box
    // OK is always the default.
    box.items.push_back(button(IDOK, u"OK", x, y, base, (uType & MB_DEFBUTTON2) == 0 || buttons == 1));
    if (buttons == 2)
        box.items.push_back(button(IDCANCEL, u"Cancel", x + kButtonWidth + kGap, y, base, (uType & MB_DEFBUTTON2) != 0));

    // The box belongs to the calling program's module and is owned by hWnd; if creation fails, 0
    // is returned.
    HWND dialog = ce::gwes::create_dialog(GetModuleHandleW(NULL), box, hWnd, BoxProc, 0);
    if (!dialog) return 0;
    // BoxProc ends the dialog with IDOK or IDCANCEL, and run_modal's result is returned as the
    // box's answer.
    return static_cast<int>(ce::gwes::run_modal(dialog, hWnd));
}
