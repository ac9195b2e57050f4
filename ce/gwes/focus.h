// Keyboard focus, kept per thread as on the device, and the pointer's capture.
#pragma once

#include "windows.h"

namespace ce::gwes {

// The window that gets keys sent to the top-level window `top`: its thread's focus window when
// that lies within `top`, else `top` itself.
HWND keyboard_target(HWND top);

// Keeps which keys are down, for GetKeyState: the event stream tells each key's press and release.
void note_key(UINT message, WPARAM vk);

// Forgets a window that is being destroyed.
void forget_focus(HWND hwnd);

}  // namespace ce::gwes
