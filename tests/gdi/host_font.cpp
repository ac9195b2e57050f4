// The GDI tests draw without a device: their text comes from FreeType in the test process itself,
// the same glyphs the device server renders for programs.
#include "gwes/gdi/freetype_engine.h"

namespace {

[[maybe_unused]] const bool g_host_font = (ce::gdi::use_font_engine(ce::gdi::host_font_engine()), true);

}  // namespace
