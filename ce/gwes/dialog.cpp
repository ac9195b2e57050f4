#include "dialog.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "gwes/window.h"
#include "kernel/text.h"

namespace ce::gwes {

namespace {

constexpr wchar_t kDialogClass[] = L"#32770";
constexpr int kDialogExtra = 32;  // DWL_MSGRESULT, DWL_DLGPROC, DWL_USER

struct DialogState {
    DLGPROC proc = nullptr;
    HFONT font = nullptr;
    bool own_font = false;
    bool ended = false;
    INT_PTR result = 0;
    HWND disabled_owner = nullptr;  // the owner a modal loop disabled, enabled again when it ends
    int default_id = IDOK;          // DM_GETDEFID's answer
};

std::mutex g_mutex;
std::map<HWND, DialogState> g_dialogs;

std::optional<DialogState> state_of(HWND dialog) {
    std::lock_guard lock(g_mutex);
    auto it = g_dialogs.find(dialog);
    if (it == g_dialogs.end()) return std::nullopt;
    return it->second;
}

bool can_take_focus(HWND hwnd) {
    LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

bool is_tab_stop(HWND hwnd) { return can_take_focus(hwnd) && (GetWindowLongW(hwnd, GWL_STYLE) & WS_TABSTOP); }

UINT dialog_code(HWND control) { return static_cast<UINT>(SendMessageW(control, WM_GETDLGCODE, 0, 0)); }

bool is_push_button(HWND control) { return (dialog_code(control) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0; }

bool has_default_look(HWND control) { return (dialog_code(control) & DLGC_DEFPUSHBUTTON) != 0; }

// The dialog's controls in the order they were made.
std::vector<HWND> controls_of(HWND dialog) {
    std::vector<HWND> controls;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) controls.push_back(child);
    return controls;
}

// The dialog's own control that is or holds the window, or NULL.
HWND control_holding(HWND dialog, HWND hwnd) {
    if (!hwnd || !IsChild(dialog, hwnd)) return nullptr;
    while (GetParent(hwnd) != dialog) hwnd = GetParent(hwnd);
    return hwnd;
}

// Going round the controls from the one after `from` (before it, going back) and ending with
// `from` itself: the first that passes, or NULL.
HWND round_from(const std::vector<HWND> &controls, size_t from, bool back, bool (*passes)(HWND)) {
    const size_t n = controls.size();
    for (size_t step = 1; step <= n; ++step) {
        HWND control = controls[back ? (from + n - step) % n : (from + step) % n];
        if (passes(control)) return control;
    }
    return nullptr;
}

// The group that holds the control at `at`: from the WS_GROUP control at or before it to the
// control before the next WS_GROUP one.
std::vector<HWND> group_of(const std::vector<HWND> &controls, size_t at, size_t *index) {
    auto starts_group = [&](size_t i) { return (GetWindowLongW(controls[i], GWL_STYLE) & WS_GROUP) != 0; };
    size_t first = at, last = at;
    while (first > 0 && !starts_group(first)) --first;
    while (last + 1 < controls.size() && !starts_group(last + 1)) ++last;
    *index = at - first;
    return std::vector<HWND>(controls.begin() + static_cast<std::ptrdiff_t>(first),
                             controls.begin() + static_cast<std::ptrdiff_t>(last + 1));
}

// The default push button's look on `button` alone; on none when it is NULL.
void show_default_look(HWND dialog, HWND button) {
    for (HWND control : controls_of(dialog))
        if (control != button && has_default_look(control)) SendMessageW(control, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    if (button && !has_default_look(button)) SendMessageW(button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

// The push button DM_GETDEFID names, or NULL when the default is no push button.
HWND default_push_button(HWND dialog) {
    LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
    HWND button = HIWORD(def) == DC_HASDEFID ? GetDlgItem(dialog, LOWORD(def)) : nullptr;
    return button && is_push_button(button) ? button : nullptr;
}

// An edit reached from the keyboard has its whole text selected.
void select_text(HWND control) {
    if (dialog_code(control) & DLGC_HASSETSEL) SendMessageW(control, EM_SETSEL, 0, -1);
}

// The dialog manager's own move of the focus (Tab, the arrows, a label's mnemonic, WM_NEXTDLGCTL):
// the default look goes with the focus to a push button, and back to the default button from any
// other control, so that the button Enter presses is the one that looks it.
void move_focus(HWND dialog, HWND control) {
    if (!control) return;
    SetFocus(control);
    show_default_look(dialog, is_push_button(control) ? control : default_push_button(dialog));
    select_text(control);
}

// Focus given to the dialog goes on to its first tab stop; the default look stays where it is.
void pass_focus_on(HWND dialog) {
    HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
    if (!first) return;
    SetFocus(first);
    select_text(first);
}

// WM_COMMAND as the control's click would send it; a disabled control is not pressed.
void press(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    if (control && !IsWindowEnabled(control)) return;
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

// Enter: the focused push button when it looks the default, else the dialog's default id.
void press_enter(HWND dialog) {
    HWND focus = control_holding(dialog, GetFocus());
    if (focus && has_default_look(focus)) {
        press(dialog, GetDlgCtrlID(focus));
        return;
    }
    LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
    press(dialog, HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK);
}

// An arrow key: the next (or previous) control of the focus's group, labels passed over.
void step_in_group(HWND dialog, bool back) {
    HWND from = control_holding(dialog, GetFocus());
    if (!from) return;
    HWND to = GetNextDlgGroupItem(dialog, from, back);
    for (size_t left = controls_of(dialog).size(); to && to != from && left && (dialog_code(to) & DLGC_STATIC); --left)
        to = GetNextDlgGroupItem(dialog, to, back);
    if (to && to != from) move_focus(dialog, to);
}

bool shift_down() { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }

bool marks_mnemonic(HWND control, WPARAM ch) {
    wchar_t text[128];
    int n = GetWindowTextW(control, text, 128);
    for (int i = 0; i + 1 < n; ++i) {
        if (text[i] != L'&') continue;
        if (text[i + 1] == L'&') {
            ++i;
            continue;
        }
        return ce::fold_case(static_cast<char16_t>(text[i + 1])) == ce::fold_case(static_cast<char16_t>(ch));
    }
    return false;
}

// Buttons and labels have mnemonics; a label drawn without prefixes has none.
bool has_mnemonics(HWND control) {
    UINT code = dialog_code(control);
    if (code & DLGC_BUTTON) return true;
    return (code & DLGC_STATIC) && !(GetWindowLongW(control, GWL_STYLE) & SS_NOPREFIX);
}

// The control that can take the focus and marks the typed character with '&', looked for from
// the one after the focus so that a repeated mnemonic goes round its controls.
HWND mnemonic_owner(HWND dialog, WPARAM ch) {
    std::vector<HWND> controls = controls_of(dialog);
    if (controls.empty()) return nullptr;
    auto at = std::find(controls.begin(), controls.end(), control_holding(dialog, GetFocus()));
    size_t from = at == controls.end() ? controls.size() - 1 : static_cast<size_t>(at - controls.begin());
    for (size_t step = 1; step <= controls.size(); ++step) {
        HWND control = controls[(from + step) % controls.size()];
        if (can_take_focus(control) && has_mnemonics(control) && marks_mnemonic(control, ch)) return control;
    }
    return nullptr;
}

// A label's mnemonic moves the focus to the tab stop after it; a button's clicks the button, which
// takes the focus as a click gives it.
bool answer_mnemonic(HWND dialog, WPARAM ch) {
    HWND control = mnemonic_owner(dialog, ch);
    if (!control) return false;
    if (dialog_code(control) & DLGC_STATIC) {
        move_focus(dialog, GetNextDlgTabItem(dialog, control, FALSE));
        return true;
    }
    SetFocus(control);
    SendMessageW(control, BM_CLICK, 0, 0);
    return true;
}

// The keys the dialog answers itself, unless the control with the focus wants them (WM_GETDLGCODE).
bool answer_key(HWND dialog, const MSG &msg, UINT code) {
    if (code & DLGC_WANTALLKEYS) return false;
    switch (msg.wParam) {
    case VK_TAB:
        if (code & DLGC_WANTTAB) return false;
        SendMessageW(dialog, WM_NEXTDLGCTL, shift_down(), FALSE);
        return true;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        if (code & DLGC_WANTARROWS) return false;
        step_in_group(dialog, msg.wParam == VK_LEFT || msg.wParam == VK_UP);
        return true;
    case VK_RETURN: press_enter(dialog); return true;
    case VK_ESCAPE: press(dialog, IDCANCEL); return true;
    default: return false;
    }
}

bool answer(HWND dialog, const MSG &msg) {
    if (msg.message != WM_KEYDOWN && msg.message != WM_CHAR && msg.message != WM_SYSCHAR) return false;
    UINT code = static_cast<UINT>(SendMessageW(msg.hwnd, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg)));
    switch (msg.message) {
    case WM_KEYDOWN: return answer_key(dialog, msg, code);
    case WM_CHAR: return !(code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)) && answer_mnemonic(dialog, msg.wParam);
    default: return answer_mnemonic(dialog, msg.wParam);
    }
}

void set_default_id(HWND dialog, int id) {
    std::lock_guard lock(g_mutex);
    if (auto it = g_dialogs.find(dialog); it != g_dialogs.end()) it->second.default_id = id;
}

// The template's default push button, else IDOK.
int template_default_id(HWND dialog) {
    for (HWND control : controls_of(dialog))
        if (has_default_look(control)) return GetDlgCtrlID(control);
    return IDOK;
}

// DM_SETDEFID: the new default push button takes the look, unless a focused push button shows it.
void change_default(HWND dialog, int id) {
    set_default_id(dialog, id);
    HWND focus = control_holding(dialog, GetFocus());
    if (focus && has_default_look(focus)) return;
    HWND button = GetDlgItem(dialog, id);
    if (button && is_push_button(button)) show_default_look(dialog, button);
}

// After WM_INITDIALOG returned TRUE: the first tab stop found before it, or the first now when
// the procedure disabled or hid that one.
void focus_at_start(HWND dialog, HWND first) {
    if (first && can_take_focus(first)) {
        SetFocus(first);
        select_text(first);
    } else {
        SetFocus(dialog);
    }
}

HFONT dialog_font(const DialogTemplate &tmpl, bool *own) {
    *own = false;
    if (!tmpl.has_font) return static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    LOGFONTW lf{};
    // points at the device's 96 dots per inch
    lf.lfHeight = -static_cast<LONG>((tmpl.point_size * 96 + 36) / 72);
    lf.lfWeight = tmpl.weight ? tmpl.weight : FW_NORMAL;
    lf.lfItalic = tmpl.italic;
    size_t n = std::min<size_t>(tmpl.typeface.size(), LF_FACESIZE - 1);
    std::copy_n(tmpl.typeface.data(), n, reinterpret_cast<char16_t *>(lf.lfFaceName));
    HFONT font = CreateFontIndirectW(&lf);
    *own = font != nullptr;
    return font ? font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

// Each value is scaled on its own and rounded, as Windows does it (MulDiv): the width is not the
// difference of two scaled edges.
RECT to_pixels(SIZE base, int x, int y, int cx, int cy) {
    int left = MulDiv(x, base.cx, 4), top = MulDiv(y, base.cy, 8);
    return RECT{left, top, left + MulDiv(cx, base.cx, 4), top + MulDiv(cy, base.cy, 8)};
}

void register_dialog_class() {
    static std::once_flag registered;
    std::call_once(registered, [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefDlgProcW;
        wc.cbWndExtra = kDialogExtra;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_BTNFACE + 1));
        wc.lpszClassName = kDialogClass;
        RegisterClassW(&wc);
    });
}

}  // namespace

// The average width of the Latin letters and the height of a line.
SIZE base_units(HFONT font) {
    HDC dc = CreateCompatibleDC(NULL);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SIZE size{};
    GetTextExtentPoint32W(dc, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &size);
    SelectObject(dc, old);
    DeleteDC(dc);
    return SIZE{(size.cx / 26 + 1) / 2, tm.tmHeight};
}

HWND dialog_of(HWND hwnd) {
    for (int depth = 0; hwnd && depth < 64; ++depth) {
        if (state_of(hwnd)) return hwnd;
        hwnd = GetParent(hwnd);
    }
    return nullptr;
}

HWND create_dialog(HINSTANCE instance, const DialogTemplate &tmpl, HWND owner, DLGPROC proc, LPARAM param) {
    register_dialog_class();
    bool own_font = false;
    HFONT font = dialog_font(tmpl, &own_font);
    SIZE base = base_units(font);
    RECT client = to_pixels(base, tmpl.x, tmpl.y, tmpl.cx, tmpl.cy);
    DWORD style = (tmpl.style & ~WS_VISIBLE) | WS_POPUP;
    DWORD ex_style = tmpl.ex_style | ((tmpl.style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0);
    Frame frame = frame_of(style, ex_style);
    int width = (client.right - client.left) + 2 * frame.border;
    int height = (client.bottom - client.top) + 2 * frame.border + frame.caption;
    int x = client.left, y = client.top;
    if (tmpl.style & DS_CENTER) {
        x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
        y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    } else if (owner) {
        POINT origin{0, 0};
        ClientToScreen(owner, &origin);
        x += origin.x;
        y += origin.y;
    }
    std::u16string class_name = tmpl.window_class.empty() ? std::u16string(u"#32770")
                                : tmpl.window_class.ordinal ? predefined_class(*tmpl.window_class.ordinal)
                                                            : tmpl.window_class.text;
    HWND dialog = CreateWindowExW(ex_style, reinterpret_cast<LPCWSTR>(class_name.c_str()),
                                  reinterpret_cast<LPCWSTR>(tmpl.title.c_str()), style, x, y, width, height, owner,
                                  NULL, instance, NULL);
    if (!dialog) {
        if (own_font) DeleteObject(font);
        return nullptr;
    }
    {
        std::lock_guard lock(g_mutex);
        g_dialogs[dialog] = DialogState{proc, font, own_font, false, 0};
    }
    SetWindowLongPtrW(dialog, DWL_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    // the template's font goes to the dialog before its controls are made and before WM_INITDIALOG
    if (tmpl.has_font) SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (!IsWindow(dialog)) return nullptr;

    for (const DialogItem &item : tmpl.items) {
        std::u16string item_class =
            item.window_class.ordinal ? predefined_class(*item.window_class.ordinal) : item.window_class.text;
        // an ordinal text (a bitmap's id, say) goes to the control in the template's own form
        std::u16string title = item.title.ordinal ? std::u16string{u'\xFFFF', static_cast<char16_t>(*item.title.ordinal)}
                                                  : item.title.text;
        RECT r = to_pixels(base, item.x, item.y, item.cx, item.cy);
        HWND control = CreateWindowExW(item.ex_style, reinterpret_cast<LPCWSTR>(item_class.c_str()),
                                       reinterpret_cast<LPCWSTR>(title.c_str()), item.style | WS_CHILD, r.left, r.top,
                                       r.right - r.left, r.bottom - r.top, dialog,
                                       reinterpret_cast<HMENU>(static_cast<uintptr_t>(item.id)), instance,
                                       item.creation_data.empty() ? nullptr : const_cast<uint8_t *>(item.creation_data.data()));
        if (!control) {
            DestroyWindow(dialog);
            return nullptr;
        }
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }

    set_default_id(dialog, template_default_id(dialog));
    HWND first = GetNextDlgTabItem(dialog, NULL, FALSE);
    if (!IsWindow(dialog)) return nullptr;
    // a procedure that returned FALSE placed the focus itself, or leaves it to the dialog's activation
    if (proc && proc(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && IsWindow(dialog))
        focus_at_start(dialog, first);
    if (!IsWindow(dialog)) return nullptr;
    if (tmpl.style & WS_VISIBLE) ShowWindow(dialog, SW_SHOW);
    return dialog;
}

// Gives the owner back its input once, from EndDialog or when the modal loop ends another way.
void enable_owner(HWND dialog) {
    HWND owner = nullptr;
    {
        std::lock_guard lock(g_mutex);
        if (auto it = g_dialogs.find(dialog); it != g_dialogs.end()) owner = std::exchange(it->second.disabled_owner, nullptr);
    }
    if (owner) EnableWindow(owner, TRUE);
}

INT_PTR run_modal(HWND dialog, HWND owner) {
    HWND owner_top = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
    if (owner_top && IsWindowEnabled(owner_top) && !EnableWindow(owner_top, FALSE)) {
        std::lock_guard lock(g_mutex);
        if (auto it = g_dialogs.find(dialog); it != g_dialogs.end()) it->second.disabled_owner = owner_top;
    }
    HWND focus = GetFocus();
    ShowWindow(dialog, SW_SHOW);
    if (!IsChild(dialog, GetFocus())) pass_focus_on(dialog);
    for (;;) {
        auto state = state_of(dialog);
        if (!state || state->ended) break;
        MSG msg;
        if (!GetMessageW(&msg, NULL, 0, 0)) {
            // the quit belongs to the program's own loop
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (!IsDialogMessageW(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    INT_PTR result = state_of(dialog) ? state_of(dialog)->result : -1;
    enable_owner(dialog);
    DestroyWindow(dialog);
    if (owner_top && IsWindow(owner_top)) {
        SetForegroundWindow(owner_top);
        if (focus && IsWindow(focus)) SetFocus(focus);
    }
    return result;
}

}  // namespace ce::gwes

using namespace ce::gwes;

extern "C" {

LRESULT WINAPI DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam) {
    auto state = state_of(hDlg);
    DLGPROC proc = state ? state->proc : nullptr;
    if (proc && Msg != WM_INITDIALOG) {
        SetWindowLongPtrW(hDlg, DWL_MSGRESULT, 0);
        if (INT_PTR handled = proc(hDlg, Msg, wParam, lParam)) {
            switch (Msg) {
            case WM_CTLCOLORSTATIC:
            case WM_CTLCOLOREDIT:
            case WM_CTLCOLORBTN:
            case WM_CTLCOLORDLG: return handled;
            default: return IsWindow(hDlg) ? GetWindowLongPtrW(hDlg, DWL_MSGRESULT) : 0;
            }
        }
    }
    if (!IsWindow(hDlg)) return 0;
    switch (Msg) {
    case WM_CLOSE: press(hDlg, IDCANCEL); return 0;
    case WM_ERASEBKGND: {
        // the dialog's procedure may colour its background (WM_CTLCOLORDLG), else the class's brush
        HDC hdc = reinterpret_cast<HDC>(wParam);
        auto brush = reinterpret_cast<HBRUSH>(SendMessageW(hDlg, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(hDlg)));
        if (!brush) return DefWindowProcW(hDlg, Msg, wParam, lParam);
        RECT client;
        GetClientRect(hDlg, &client);
        FillRect(hdc, &client, brush);
        return 1;
    }
    case WM_GETFONT: return reinterpret_cast<LRESULT>(state ? state->font : nullptr);
    case DM_GETDEFID: return state && state->default_id ? MAKELRESULT(state->default_id, DC_HASDEFID) : 0;
    case DM_SETDEFID: change_default(hDlg, static_cast<int>(wParam)); return TRUE;
    case WM_NEXTDLGCTL:
        move_focus(hDlg, LOWORD(lParam) ? reinterpret_cast<HWND>(wParam) : GetNextDlgTabItem(hDlg, GetFocus(), wParam != 0));
        return 0;
    case WM_SETFOCUS:
        // an ended dialog takes the focus back from its controls (EndDialog) and keeps it
        if (state && !state->ended) pass_focus_on(hDlg);
        return 0;
    case WM_NCDESTROY: {
        std::lock_guard lock(g_mutex);
        auto it = g_dialogs.find(hDlg);
        if (it != g_dialogs.end()) {
            if (it->second.own_font) DeleteObject(it->second.font);
            g_dialogs.erase(it);
        }
        return 0;
    }
    default: return DefWindowProcW(hDlg, Msg, wParam, lParam);
    }
}

BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult) {
    {
        std::lock_guard lock(g_mutex);
        auto it = g_dialogs.find(hDlg);
        if (it == g_dialogs.end()) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        it->second.ended = true;
        it->second.result = nResult;
    }
    // the owner takes input again at once and the dialog is hidden, as Windows does: a click on the
    // owner right after the dialog disappears reaches it. The focus comes back from the controls to
    // the dialog, which is hidden and then deactivated. The modal loop sees the end when the message that called this
    // returns, so nothing is posted that a program's own loop would find afterwards.
    enable_owner(hDlg);
    HWND focus = GetFocus();
    if (focus && IsChild(hDlg, focus)) SetFocus(hDlg);
    SetWindowPos(hDlg, NULL, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

BOOL WINAPI IsDialogMessageW(HWND hDlg, LPMSG lpMsg) {
    if (!hDlg || !lpMsg || !(lpMsg->hwnd == hDlg || IsChild(hDlg, lpMsg->hwnd))) return FALSE;
    if (!answer(hDlg, *lpMsg)) {
        TranslateMessage(lpMsg);
        DispatchMessageW(lpMsg);
    }
    return TRUE;
}

HWND WINAPI GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
    std::vector<HWND> controls = controls_of(hDlg);
    if (controls.empty()) return NULL;
    auto at = std::find(controls.begin(), controls.end(), control_holding(hDlg, hCtl));
    // from no control the search takes in the first control (going on) or starts before it (going back)
    size_t from = at != controls.end() ? static_cast<size_t>(at - controls.begin()) : (bPrevious ? 0 : controls.size() - 1);
    return round_from(controls, from, bPrevious, is_tab_stop);
}

HWND WINAPI GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
    std::vector<HWND> controls = controls_of(hDlg);
    if (controls.empty()) return NULL;
    auto at = std::find(controls.begin(), controls.end(), control_holding(hDlg, hCtl));
    if (at == controls.end()) {
        // from no control: the first control that can take the focus, or the search back from the first
        if (!bPrevious) return round_from(controls, controls.size() - 1, false, can_take_focus);
        at = controls.begin();
    }
    size_t index = 0;
    std::vector<HWND> group = group_of(controls, static_cast<size_t>(at - controls.begin()), &index);
    HWND found = round_from(group, index, bPrevious, can_take_focus);
    return found ? found : hCtl;
}

}  // extern "C"
