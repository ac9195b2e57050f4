// Everything the driver needs of the system around it, so that its logic runs under a fake in tests.
#pragma once

#include <string_view>

#include "mapping.h"

namespace ce::nrvusb {

enum class PointerEvent { move, down, up };

class Platform {
public:
    virtual ~Platform() = default;
    // The screen in pixels; an invalid size makes the driver report no pointer.
    virtual ScreenSize screen_size() = 0;
    // Puts the pointer at pixel (x, y) of the screen; down and up press and release the left button there.
    virtual void report_pointer(ScreenPoint point, ScreenSize screen, PointerEvent event) = 0;
    // Stores the touch range text where the settings program reads it; false when that failed.
    virtual bool store_calib_text(std::u16string_view text) = 0;
};

}  // namespace ce::nrvusb
