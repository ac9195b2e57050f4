// Device contexts that draw into windows on the device's shared screen.
#pragma once

#include <optional>

#include "gwes/gdi/region.h"
#include "gwes/window.h"

namespace ce::gwes {

// A DC on the window's client area (or, with whole_window, on the whole window with its frame),
// clipped to what of it is visible on the screen now, without its shown child windows, and to
// `limit` (client coordinates) when given. NULL when the screen cannot be reached.
HDC window_dc(const Window &w, bool whole_window, const std::optional<gdi::Region> &limit);

// Draws the frame and caption of a top-level window.
void draw_frame(Window &w);

// The caption's buttons: the close box (WS_SYSMENU) and the OK box (WS_EX_CAPTIONOKBTN).
enum class CaptionButton { None, Close, Ok };
CaptionButton caption_button_at(const Window &w, POINT screen_point);

}  // namespace ce::gwes
