// InitCommonControls and InitCommonControlsEx: the common controls are registered with the
// system's own classes, before any program can ask for them.
#include "commctrl.h"

extern "C" {

void WINAPI InitCommonControls(void) {}

BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX *) { return TRUE; }

}  // extern "C"
