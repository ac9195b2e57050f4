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

}  // namespace ce::gwes
