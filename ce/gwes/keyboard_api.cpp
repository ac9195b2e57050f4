// keybd_event: a key pressed or released as the keyboard would, through the device's input. It
// goes to the focus window of the foreground window, as a key a person presses does.
#include "kernel/connection.h"
#include "windows.h"

extern "C" void WINAPI keybd_event(BYTE bVk, BYTE, DWORD dwFlags, DWORD) {
    const bool up = (dwFlags & KEYEVENTF_KEYUP) != 0;
    ce::call_server(ce::protocol::KeyRequest{bVk, up ? 0u : 1u, up ? 1u : 0u});
}
