#include <chrono>
#include <thread>

#include "kernel/connection.h"
#include "winbase.h"

void WINAPI Sleep(DWORD dwMilliseconds) {
    if (dwMilliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    ce::watch_server_while_blocked();
    if (dwMilliseconds == INFINITE) {
        for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}

// Milliseconds of the monotonic clock (on Linux, since boot, as on the device); the DWORD wraps
// after about 49.7 days, as programs expect.
DWORD WINAPI GetTickCount(void) {
    const auto since_start = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(since_start).count());
}
