// The dialog calls: modal and modeless dialogs from templates, and the dialog item helpers.
#include <cstdio>

#include "gwes/dialog.h"
#include "gwes/resources/program_resources.h"
#include "kernel/text.h"

namespace {

// A template handed over by address is one that LoadResource gave: its size is known from the
// resource that holds it. Any other address is refused rather than read without a bound.
std::optional<ce::gwes::DialogTemplate> template_at(LPCDLGTEMPLATEW address) {
    // Each program resource's byte range is tested in turn; on a hit the template is parsed from
    // this address to the end of the resource that holds it, so that remainder is the bound on
    // every read.
    const uint8_t *at = reinterpret_cast<const uint8_t *>(address);
    for (const ce::resources::ResourceEntry &entry : ce::resources::program_resources().entries()) {
        const uint8_t *begin = entry.data.data(), *end = begin + entry.data.size();
        if (at >= begin && at < end) return ce::gwes::parse_dialog_template(std::span(at, end));
    }
    // An address in no resource gives nullopt, which the callers report as
    // ERROR_RESOURCE_DATA_NOT_FOUND.
    return std::nullopt;
}

std::optional<ce::gwes::DialogTemplate> template_named(HINSTANCE instance, LPCWSTR name) {
    // Each step runs only if the one before succeeded, so any failure leaves data null; the parse
    // is bounded by the found resource's SizeofResource.
    HRSRC found = FindResourceW(instance, name, RT_DIALOG);
    HGLOBAL loaded = found ? LoadResource(instance, found) : NULL;
    const void *data = loaded ? LockResource(loaded) : NULL;
    if (!data) return std::nullopt;
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    return ce::gwes::parse_dialog_template(std::span(bytes, SizeofResource(instance, found)));
}

// Shared by both modal calls: a missing template sets ERROR_RESOURCE_DATA_NOT_FOUND and gives -1,
// a failed creation gives -1 with no error set here, and otherwise run_modal's result is returned.
INT_PTR modal(HINSTANCE instance, const std::optional<ce::gwes::DialogTemplate> &tmpl, HWND owner, DLGPROC proc,
              LPARAM param) {
    if (!tmpl) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return -1;
    }
    HWND dialog = ce::gwes::create_dialog(instance, *tmpl, owner, proc, param);
    if (!dialog) return -1;
    return ce::gwes::run_modal(dialog, owner);
}

}  // namespace

extern "C" {

INT_PTR WINAPI DialogBoxIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW hDialogTemplate, HWND hWndParent,
                                       DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    return modal(hInstance, template_at(hDialogTemplate), hWndParent, lpDialogFunc, dwInitParam);
}

INT_PTR WINAPI DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam) {
    return modal(hInstance, template_named(hInstance, lpTemplateName), hWndParent, lpDialogFunc, dwInitParam);
}

// The modeless form returns the created dialog unshown, as create_dialog leaves it; the caller
// shows it.
HWND WINAPI CreateDialogIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW lpTemplate, HWND hWndParent,
                                       DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    auto tmpl = template_at(lpTemplate);
    if (!tmpl) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return NULL;
    }
    return ce::gwes::create_dialog(hInstance, *tmpl, hWndParent, lpDialogFunc, dwInitParam);
}

HWND WINAPI CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam) {
    auto tmpl = template_named(hInstance, lpTemplateName);
    if (!tmpl) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return NULL;
    }
    return ce::gwes::create_dialog(hInstance, *tmpl, hWndParent, lpDialogFunc, dwInitParam);
}

// A missing item gives FALSE without touching any window.
BOOL WINAPI SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString) {
    HWND item = GetDlgItem(hDlg, nIDDlgItem);
    return item ? SetWindowTextW(item, lpString) : FALSE;
}

UINT WINAPI GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax) {
    HWND item = GetDlgItem(hDlg, nIDDlgItem);
    if (!item) {
        // Even when the item is missing, a buffer with room gets an empty string, so the caller
        // never reads stale text.
        if (lpString && cchMax > 0) lpString[0] = 0;
        return 0;
    }
    return static_cast<UINT>(GetWindowTextW(item, lpString, cchMax));
}

// Signed printing reinterprets the bits, so 0xFFFFFFFF shows as "-1"; 16 chars hold the longest
// form, "-2147483648" plus its terminator.
BOOL WINAPI SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned) {
    char text[16];
    if (bSigned)
        std::snprintf(text, sizeof text, "%d", static_cast<int>(uValue));
    else
        std::snprintf(text, sizeof text, "%u", uValue);
    std::u16string wide = ce::utf8_to_utf16(text);
    return SetDlgItemTextW(hDlg, nIDDlgItem, reinterpret_cast<LPCWSTR>(wide.c_str()));
}

// At most 31 characters are read; lpTranslated is set FALSE first so every early return reports
// failure.
UINT WINAPI GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL *lpTranslated, BOOL bSigned) {
    WCHAR text[32];
    UINT length = GetDlgItemTextW(hDlg, nIDDlgItem, text, 32);
    if (lpTranslated) *lpTranslated = FALSE;
    // leading blanks skipped, a sign when signed, then digits up to the first character that is not one
    UINT i = 0;
    while (i < length && (text[i] == L' ' || text[i] == L'\t')) ++i;
    bool negative = false;
    // a plus sign always; a minus sign only when signed, as documented
    if (i < length && (text[i] == L'+' || (bSigned && text[i] == L'-'))) negative = text[i++] == L'-';
    unsigned long long value = 0;
    UINT digits = 0;
    for (; i < length && text[i] >= L'0' && text[i] <= L'9'; ++i, ++digits) {
        value = value * 10 + static_cast<unsigned>(text[i] - L'0');
        // Checked after each digit so the value cannot run far past 32 bits: signed text may reach
        // 0x80000000 (for "-2147483648"), unsigned 0xFFFFFFFF; unsigned "4294967296" fails on its
        // last digit.
        if (value > (bSigned ? 0x80000000ull : 0xFFFFFFFFull)) return 0;
    }
    // No digits ("", "x", "-") fails; signed "2147483648" fails here, as only the negative side
    // may reach 0x80000000.
    if (!digits || (bSigned && !negative && value > 0x7FFFFFFFull)) return 0;
    if (lpTranslated) *lpTranslated = TRUE;
    // Negation wraps into UINT: "-5" gives 0xFFFFFFFB, which a caller reading it as int sees as
    // -5.
    return negative ? static_cast<UINT>(-static_cast<long long>(value)) : static_cast<UINT>(value);
}

LRESULT WINAPI SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam) {
    HWND item = GetDlgItem(hDlg, nIDDlgItem);
    return item ? SendMessageW(item, Msg, wParam, lParam) : 0;
}

BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect) {
    if (!lpRect || !IsWindow(hDlg)) return FALSE;
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(hDlg, WM_GETFONT, 0, 0));
    // A dialog that answers WM_GETFONT with no font is measured with the stock SYSTEM_FONT.
    SIZE base = ce::gwes::base_units(font ? font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
    // every edge on its own, rounded as MulDiv rounds
    lpRect->left = MulDiv(lpRect->left, base.cx, 4);
    lpRect->right = MulDiv(lpRect->right, base.cx, 4);
    lpRect->top = MulDiv(lpRect->top, base.cy, 8);
    lpRect->bottom = MulDiv(lpRect->bottom, base.cy, 8);
    return TRUE;
}

// Plays nothing and reports success for any sound type.
BOOL WINAPI MessageBeep(UINT) { return TRUE; }

}  // extern "C"
