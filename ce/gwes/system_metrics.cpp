// GetSystemMetrics: the screen's size, fixed for the life of a boot, asked once per process.
#include <mutex>

#include "kernel/connection.h"
#include "windows.h"

namespace {

struct ScreenSize {
    int width = 0;
    int height = 0;
};

ScreenSize screen_size() {
    static std::mutex mutex;
    static ScreenSize cached;
    std::lock_guard lock(mutex);
    if (cached.width == 0) {
        if (auto reply = ce::call_server(ce::protocol::ScreenInfoRequest{}))
            cached = {static_cast<int>(reply->width), static_cast<int>(reply->height)};
    }
    return cached;
}

}  // namespace

extern "C" int WINAPI GetSystemMetrics(int nIndex) {
    switch (nIndex) {
    case SM_CXSCREEN: return screen_size().width;
    case SM_CYSCREEN: return screen_size().height;
    // a scroll bar's arrow at 96 dots per inch; the up-down control takes its width
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 17;
    default: return 0;
    }
}
