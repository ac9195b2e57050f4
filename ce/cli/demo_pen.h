// Text on a picture in the device's own font, rendered in this process and blended as
// DrawTextW: the captions of the contact sheet and the error map.
#pragma once

#include <memory>
#include <string>

#include "gwes/gdi/freetype_engine.h"
#include "gwes/gdi/raster.h"
#include "gwes/gdi/surface.h"

namespace ce::cli::demo {

class TextPen {
public:
    explicit TextPen(gdi::Surface &surface);
    // UTF-8 text from x along the baseline, ppem pixels high.
    void write(int x, int baseline, const std::string &text, int ppem, gdi::Pixel colour);

private:
    gdi::Canvas canvas_;
    std::shared_ptr<gdi::FreeTypeEngine> engine_;
};

}  // namespace ce::cli::demo
