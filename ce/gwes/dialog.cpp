#include "dialog.h"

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
};

std::mutex g_mutex;
std::map<HWND, DialogState> g_dialogs;

std::optional<DialogState> state_of(HWND dialog) {
    std::lock_guard lock(g_mutex);
    auto it = g_dialogs.find(dialog);
    if (it == g_dialogs.end()) return std::nullopt;
    return it->second;
}

bool is_push_button(HWND hwnd) {
    wchar_t name[16];
    if (!GetClassNameW(hwnd, name, 16) || _wcsicmp(name, L"BUTTON") != 0) return false;
    LONG kind = GetWindowLongW(hwnd, GWL_STYLE) & 0x0F;
    return kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON;
}

bool can_take_focus(HWND hwnd) {
    LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

// The id Enter stands for: the focused push button, else the template's default push button, else IDOK.
int default_id(HWND dialog) {
    HWND focus = GetFocus();
    if (focus && IsChild(dialog, focus) && is_push_button(focus)) return GetDlgCtrlID(focus);
    LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
    if (HIWORD(def) == DC_HASDEFID) return LOWORD(def);
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (is_push_button(child) && (GetWindowLongW(child, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON)
            return GetDlgCtrlID(child);
    return IDOK;
}

void press(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    if (control && !IsWindowEnabled(control)) return;
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

void focus_control(HWND control) {
    if (!control) return;
    SetFocus(control);
    // an edit reached from the keyboard has its whole text selected
    if (SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(control, EM_SETSEL, 0, -1);
}

bool shift_down() { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }

// The control whose text holds "&c" for the typed character c.
HWND mnemonic_owner(HWND dialog, WPARAM ch) {
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!can_take_focus(child)) continue;
        wchar_t text[128];
        int n = GetWindowTextW(child, text, 128);
        for (int i = 0; i + 1 < n; ++i) {
            if (text[i] != L'&') continue;
            if (text[i + 1] == L'&') {
                ++i;
                continue;
            }
            if (ce::fold_case(static_cast<char16_t>(text[i + 1])) == ce::fold_case(static_cast<char16_t>(ch))) return child;
        }
    }
    return nullptr;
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

    HWND first = GetNextDlgTabItem(dialog, NULL, FALSE);
    if (!IsWindow(dialog)) return nullptr;
    if (proc && proc(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && IsWindow(dialog))
        focus_control(first ? first : dialog);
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
    if (!GetFocus() || !IsChild(dialog, GetFocus())) focus_control(GetNextDlgTabItem(dialog, NULL, FALSE));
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
    case DM_GETDEFID: {
        for (HWND child = GetWindow(hDlg, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            if (is_push_button(child) && (GetWindowLongW(child, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON)
                return MAKELRESULT(GetDlgCtrlID(child), DC_HASDEFID);
        return 0;
    }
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
    UINT code = lpMsg->hwnd ? static_cast<UINT>(SendMessageW(lpMsg->hwnd, WM_GETDLGCODE, lpMsg->wParam,
                                                                 reinterpret_cast<LPARAM>(lpMsg)))
                            : 0;
    if (lpMsg->message == WM_KEYDOWN && !(code & DLGC_WANTALLKEYS)) {
        switch (lpMsg->wParam) {
        case VK_TAB:
            if (code & DLGC_WANTTAB) break;
            focus_control(GetNextDlgTabItem(hDlg, GetFocus(), shift_down()));
            return TRUE;
        case VK_RETURN: press(hDlg, default_id(hDlg)); return TRUE;
        case VK_ESCAPE: press(hDlg, IDCANCEL); return TRUE;
        default: break;
        }
    }
    if (lpMsg->message == WM_CHAR && !(code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS))) {
        if (lpMsg->wParam == '\r' || lpMsg->wParam == 0x1B || lpMsg->wParam == '\t') return TRUE;
        if (HWND target = mnemonic_owner(hDlg, lpMsg->wParam)) {
            if (is_push_button(target))
                press(hDlg, GetDlgCtrlID(target));
            else
                focus_control(GetNextDlgTabItem(hDlg, target, FALSE));
            return TRUE;
        }
    }
    if (lpMsg->message == WM_CHAR && (lpMsg->wParam == '\r' || lpMsg->wParam == 0x1B) && !(code & DLGC_WANTALLKEYS))
        return TRUE;
    TranslateMessage(lpMsg);
    DispatchMessageW(lpMsg);
    return TRUE;
}

HWND WINAPI GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
    std::vector<HWND> stops;
    for (HWND child = GetWindow(hDlg, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (can_take_focus(child) && (GetWindowLongW(child, GWL_STYLE) & WS_TABSTOP)) stops.push_back(child);
    if (stops.empty()) return hCtl;
    auto it = std::find(stops.begin(), stops.end(), hCtl);
    if (it == stops.end()) return bPrevious ? stops.back() : stops.front();
    size_t index = static_cast<size_t>(it - stops.begin());
    index = bPrevious ? (index + stops.size() - 1) % stops.size() : (index + 1) % stops.size();
    return stops[index];
}

}  // extern "C"
