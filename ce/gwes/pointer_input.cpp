// mouse_event: how a pointer driver reports movement and buttons to the window system.
#include "kernel/connection.h"
#include "windows.h"

extern "C" void WINAPI mouse_event(DWORD dwFlags, DWORD dx, DWORD dy, DWORD, ULONG_PTR) {
    ce::call_server(ce::protocol::PointerInputRequest{dwFlags, dx, dy});
}
