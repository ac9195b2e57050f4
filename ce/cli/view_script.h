// The view's scripting option (--script FILE): lines that stand for what a person does in the
// window, turned into the same SDL events the desktop would deliver, so the view's own event
// handling runs. Coordinates are the window's (device points times the scale).
//
//   press X Y | move X Y | release X Y    the left button
//   key NAME                              a key pressed and released (names as `cedev key`)
//   text TEXT                             typed text (the rest of the line)
//   save FILE.png                         what the window shows now
//   title                                 prints "title TEXT" with the window's title on stdout
//   close                                 the window's close button
// Empty lines and lines starting with # are skipped.
#pragma once

#include <SDL.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ce::cli {

struct ScriptSave {
    std::string file;
};
struct ScriptTitle {};
struct ScriptError {
    std::string reason;
};
using ScriptStep = std::variant<std::vector<SDL_Event>, ScriptSave, ScriptTitle, ScriptError>;

class ScriptParser {
public:
    explicit ScriptParser(uint32_t window_id) : window_id_(window_id) {}
    ScriptStep parse(std::string_view line);

private:
    uint32_t window_id_;
    bool held_ = false;  // the left button, for the state of moves
};

}  // namespace ce::cli
