/*
 * Turns one script line into a ScriptStep: SDL events for the view to push, a save, a title query
 * or an error text. Words are split on spaces alone, and each verb takes an exact count of them.
 * The parser remembers the left button from one line to the next, so a move after press carries it
 * as a drag.
 */
#include "view_script.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "view_input.h"

namespace ce::cli {

namespace {

// Returns the next word and moves rest just past it, so "  12 34" gives "12" and leaves " 34".
// When only spaces are left, rest empties and the word is empty, which callers read as no word.
std::string_view first_word(std::string_view &rest) {
    size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) return rest = {}, std::string_view{};
    rest.remove_prefix(start);
    size_t end = std::min(rest.find(' '), rest.size());
    std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end);
    return word;
}

// The whole text must be one int: "12" and "-3" pass, while "12x", "", "+5" and out-of-range
// values fail.
bool number(std::string_view text, int &out) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

// SDL carries text in pieces shorter than its event's buffer, cut between characters.
std::vector<std::string> text_pieces(std::string_view text) {
    // One byte stays zero as the terminator, since each event is zeroed before the piece is copied
    // in.
    constexpr size_t kMax = SDL_TEXTINPUTEVENT_TEXT_SIZE - 1;
    std::vector<std::string> pieces;
    while (!text.empty()) {
        // A cut inside the text steps back past UTF-8 continuation bytes, so no character is split
        // between two pieces.
        size_t n = std::min(text.size(), kMax);
        while (n < text.size() && n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
        pieces.emplace_back(text.substr(0, n));
        text.remove_prefix(n);
    }
    return pieces;
}

}  // namespace

ScriptStep ScriptParser::parse(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view rest = line;
    std::string_view verb = first_word(rest);
    if (verb.empty() || verb.starts_with('#')) return std::vector<SDL_Event>{};
    if (verb == "press" || verb == "move" || verb == "release") {
        int x = 0, y = 0;
        // Exactly two integers are needed, so "press 10" and "press 10 20 30" both fail.
        if (!number(first_word(rest), x) || !number(first_word(rest), y) || !first_word(rest).empty())
            // appended, not "'" + std::string(verb): GCC 12 at -O3 warns about that falsely (-Wrestrict)
            return ScriptError{std::string("'").append(verb) + "' needs X Y"};
        SDL_Event e{};
        if (verb == "move") {
            e.type = SDL_MOUSEMOTION;
            // While held_ is set, the motion carries the left button's mask, so moves between
            // press and release read as a drag.
            e.motion = {SDL_MOUSEMOTION, SDL_GetTicks(), window_id_, 0, held_ ? SDL_BUTTON_LMASK : 0u, x, y, 0, 0};
        } else {
            held_ = verb == "press";
            e.type = held_ ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            e.button = {e.type, SDL_GetTicks(), window_id_, 0, SDL_BUTTON_LEFT,
                        static_cast<Uint8>(held_ ? SDL_PRESSED : SDL_RELEASED), 1, 0, x, y};
        }
        return std::vector<SDL_Event>{e};
    }
    if (verb == "key") {
        std::string_view name = first_word(rest);
        std::optional<SDL_Keycode> sym = key_by_name(name);
        if (!sym || !first_word(rest).empty()) return ScriptError{"unknown key '" + std::string(name) + "'"};
        std::vector<SDL_Event> events;
        // A key down and then a key up, which makes one tap.
        for (bool down : {true, false}) {
            SDL_Event e{};
            e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.type = e.type;
            e.key.timestamp = SDL_GetTicks();
            e.key.windowID = window_id_;
            e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.sym = *sym;
            e.key.keysym.scancode = SDL_GetScancodeFromKey(*sym);
            events.push_back(e);
        }
        return events;
    }
    if (verb == "text") {
        // Only the one space after the verb is dropped, so "text  hi" types " hi" and a bare
        // "text" makes no events.
        if (!rest.empty()) rest.remove_prefix(1);
        std::vector<SDL_Event> events;
        for (const std::string &piece : text_pieces(rest)) {
            SDL_Event e{};
            e.type = SDL_TEXTINPUT;
            e.text.type = SDL_TEXTINPUT;
            e.text.timestamp = SDL_GetTicks();
            e.text.windowID = window_id_;
            std::memcpy(e.text.text, piece.data(), piece.size());
            events.push_back(e);
        }
        return events;
    }
    if (verb == "save") {
        std::string_view file = first_word(rest);
        if (file.empty() || !first_word(rest).empty()) return ScriptError{"'save' needs one FILE.png"};
        return ScriptSave{std::string(file)};
    }
    // title and close take no words, so "title x" ends as an unknown step.
    if (verb == "title" && first_word(rest).empty()) return ScriptTitle{};
    if (verb == "close" && first_word(rest).empty()) {
        SDL_Event e{};
        e.type = SDL_QUIT;
        e.quit.type = SDL_QUIT;
        e.quit.timestamp = SDL_GetTicks();
        return std::vector<SDL_Event>{e};
    }
    return ScriptError{"unknown step '" + std::string(line) + "'"};
}

}  // namespace ce::cli
