// Keyboard focus, kept per thread as on the device, and the pointer's capture.
#pragma once

#include "windows.h"

namespace ce::gwes {

// The window that gets keys sent to the top-level window `top`: its thread's focus window when
// that lies within `top`, else `top` itself.
HWND keyboard_target(HWND top);

// Keeps which keys are down. The event stream tells each key's press and release as it arrives
// (GetAsyncKeyState); the message calls tell it again as a thread takes the key's message from its
// queue (GetKeyState), so a program handling a key sees the keys as they were when it was pressed:
// Control is still down for the V of a Ctrl+V whose Control release has already arrived.
void note_key(UINT message, WPARAM vk);
void note_key_taken(UINT message, WPARAM vk);

// Forgets a window that is being destroyed.
void forget_focus(HWND hwnd);

// The top-level window that a thread's focus lives in, activated and deactivated as Windows does
// it: the one that goes gets WM_NCACTIVATE (FALSE) and WM_ACTIVATE (WA_INACTIVE), the one that
// comes WM_NCACTIVATE (TRUE) and WM_ACTIVATE (WA_ACTIVE); then the old focus gets WM_KILLFOCUS and
// the new one WM_SETFOCUS.
// When the thread's active window `top` is hidden or destroyed, the device puts another window in
// the foreground (the owner, else the next shown top-level window): this thread activates it and
// gives it the focus when it is its own; else the thread is left with no active window and no focus.
void activate_next(HWND top);

// The device brought `top` to the foreground while another program's window went away (the server's
// protocol::kActivateMessage, taken from the queue): its thread activates it.
void activate_from_device(HWND top);

}  // namespace ce::gwes
