// The device's clipboard as the controls read it. The server holds it for every program.
#pragma once

#include <string>

namespace ce::gwes {

// The clipboard's text; empty when it holds none or the device cannot be reached.
std::u16string clipboard_text();

}  // namespace ce::gwes
