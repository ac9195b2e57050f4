// InitCommonControls and InitCommonControlsEx: a program has the common controls' classes (the
// up-down control) once it called one of them, as on Windows; until then a template that names
// one fails to load and CreateWindowExW finds no such class.
#include "commctrl.h"
#include "gwes/window.h"

extern "C" {

void WINAPI InitCommonControls(void) { ce::gwes::register_updown_class(); }

BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX *lpInitCtrls) {
    if (!lpInitCtrls || lpInitCtrls->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
    if (lpInitCtrls->dwICC & ICC_UPDOWN_CLASS) ce::gwes::register_updown_class();
    return TRUE;
}

}  // extern "C"
