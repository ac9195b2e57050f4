// The device's one font engine: every program's text is rendered here, and a glyph rendered for
// one program is at hand for the next.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "gwes/gdi/freetype_engine.h"
#include "protocol/protocol.h"

namespace ce::server {

class GlyphService {
public:
    // The font is opened on the first request, so a device whose programs draw no text never maps it.
    explicit GlyphService(std::filesystem::path font_file) : font_file_(std::move(font_file)) {}

    protocol::GlyphsReply serve(const protocol::GlyphsRequest &request);

private:
    // Null, with the reason in open_error_, when the font cannot be opened.
    gdi::FreeTypeEngine *engine();

    std::filesystem::path font_file_;
    std::once_flag opened_;
    std::shared_ptr<gdi::FreeTypeEngine> engine_;
    std::string open_error_;
};

}  // namespace ce::server
