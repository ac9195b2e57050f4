// The dialog manager: dialogs built from templates, their default window procedure, the modal
// loop, and the keyboard interface: Tab and the arrow keys move the focus, the default push
// button's look follows it, Enter, Escape and mnemonics press buttons (IsDialogMessage).
#pragma once

#include <optional>

#include "gwes/dialog_template.h"
#include "windows.h"

namespace ce::gwes {

// Creates the dialog and its controls and sends WM_INITDIALOG; NULL when a control's class is
// unknown or the dialog window cannot be made. The dialog is not shown.
HWND create_dialog(HINSTANCE instance, const DialogTemplate &tmpl, HWND owner, DLGPROC proc, LPARAM param);

// Runs a modal loop on a created dialog until EndDialog: the owner is disabled meanwhile.
INT_PTR run_modal(HWND dialog, HWND owner);

// The base units of a dialog font: how many pixels four horizontal and eight vertical dialog units take.
SIZE base_units(HFONT font);

// The dialog that holds the window, or NULL.
HWND dialog_of(HWND hwnd);

}  // namespace ce::gwes
