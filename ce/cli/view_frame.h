// The device's screen as a person sees it: the framebuffer with the pointer drawn over it while it
// is shown. `cedev shot` saves it; `cedev view` shows it.
#pragma once

#include "gwes/gdi/surface.h"
#include "protocol/protocol.h"
#include "screen/screen_memory.h"

namespace ce::cli {

gdi::Surface capture_frame(const screen::ScreenMemory &screen, const protocol::GetPointerReply &pointer);

}  // namespace ce::cli
