// GetSystemMetrics: the screen's size, fixed for the life of a boot, told by the server's hello.
#include "kernel/connection.h"
#include "windows.h"

extern "C" int WINAPI GetSystemMetrics(int nIndex) {
    switch (nIndex) {
    case SM_CXSCREEN: return ce::screen_size().width;
    case SM_CYSCREEN: return ce::screen_size().height;
    // a scroll bar's arrow at 96 dots per inch; the up-down control takes its width
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 17;
    default: return 0;
    }
}
