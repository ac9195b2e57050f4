#include "view_input.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

#include "kernel/connection.h"
#include "kernel/text.h"
#include "winuser.h"

namespace ce::cli {

namespace {

struct NamedKey {
    const char *name;
    SDL_Keycode sym;
    uint32_t vk;
};
constexpr NamedKey kKeys[] = {
    {"ESC", SDLK_ESCAPE, 0x1B},     {"ESCAPE", SDLK_ESCAPE, 0x1B}, {"ENTER", SDLK_RETURN, 0x0D},
    {"RETURN", SDLK_RETURN, 0x0D},  {"ENTER", SDLK_KP_ENTER, 0x0D}, {"TAB", SDLK_TAB, 0x09},
    {"BACK", SDLK_BACKSPACE, 0x08}, {"DELETE", SDLK_DELETE, 0x2E}, {"LEFT", SDLK_LEFT, 0x25},
    {"UP", SDLK_UP, 0x26},          {"RIGHT", SDLK_RIGHT, 0x27},   {"DOWN", SDLK_DOWN, 0x28},
    {"HOME", SDLK_HOME, 0x24},      {"END", SDLK_END, 0x23},       {"F1", SDLK_F1, 0x70},
    {"F2", SDLK_F2, 0x71},          {"CONTROL", SDLK_LCTRL, 0x11}, {"CONTROL", SDLK_RCTRL, 0x11},
    {"SPACE", SDLK_SPACE, 0x20},      {"SHIFT", SDLK_LSHIFT, 0x10},  {"SHIFT", SDLK_RSHIFT, 0x10},
    {"ALT", SDLK_LALT, 0x12},         {"ALT", SDLK_RALT, 0x12},
};

// Letters and digits are their own virtual keys (upper case); SDL names them in lower case.
bool is_character_key(SDL_Keycode sym) {
    return (sym >= SDLK_a && sym <= SDLK_z) || (sym >= SDLK_0 && sym <= SDLK_9) || sym == SDLK_SPACE;
}

std::optional<uint32_t> virtual_key(SDL_Keycode sym) {
    if (sym >= SDLK_a && sym <= SDLK_z) return static_cast<uint32_t>(sym - SDLK_a + 'A');
    if (sym >= SDLK_0 && sym <= SDLK_9) return static_cast<uint32_t>(sym);
    for (const NamedKey &k : kKeys)
        if (k.sym == sym) return k.vk;
    return std::nullopt;
}

bool control_held() { return (SDL_GetModState() & KMOD_CTRL) != 0; }
// With Alt held a letter is a mnemonic: its key goes, not its text.
bool alt_held() { return (SDL_GetModState() & KMOD_ALT) != 0; }

}  // namespace

std::optional<SDL_Keycode> key_by_name(std::string_view name) {
    std::string upper(name);
    for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const NamedKey &k : kKeys)
        if (upper == k.name) return k.sym;
    if (upper.size() == 1 && std::isalnum(static_cast<unsigned char>(upper[0])))
        return static_cast<SDL_Keycode>(std::tolower(static_cast<unsigned char>(upper[0])));
    return std::nullopt;
}

bool InputMapper::handle(const SDL_Event &event) {
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
        return event.button.button != SDL_BUTTON_LEFT || press(device_point(event.button.x, event.button.y));
    case SDL_MOUSEMOTION: return drag(device_point(event.motion.x, event.motion.y));
    case SDL_MOUSEBUTTONUP:
        return event.button.button != SDL_BUTTON_LEFT || release(device_point(event.button.x, event.button.y));
    case SDL_KEYDOWN: return key(event.key.keysym.sym, true);
    case SDL_KEYUP: return key(event.key.keysym.sym, false);
    case SDL_TEXTINPUT: return text(event.text.text);
    default: return true;
    }
}

InputMapper::Point InputMapper::device_point(int window_x, int window_y) const {
    // a drag that leaves the window stays at the screen's edge
    return {std::clamp(window_x / scale_, 0, width_ - 1), std::clamp(window_y / scale_, 0, height_ - 1)};
}

namespace {

// mouse_event's absolute coordinates: 0..65535 over the screen, as the server maps them back.
uint32_t absolute(int v, int extent) {
    return extent > 1 ? static_cast<uint32_t>((int64_t(v) * 65535 + (extent - 1) / 2) / (extent - 1)) : 0;
}

}  // namespace

bool InputMapper::press(Point p) {
    pressed_ = true;
    last_ = p;
    if (pointing_ == Pointing::Touch)
        return call_server(protocol::FingerRequest{uint32_t(p.x), uint32_t(p.y), 1}).has_value();
    return call_server(protocol::PointerInputRequest{MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_LEFTDOWN,
                                                     absolute(p.x, width_), absolute(p.y, height_)})
        .has_value();
}

// A finger moves only while it is on the panel; a mouse moves the pointer with or without its button.
bool InputMapper::drag(Point p) {
    if ((pointing_ == Pointing::Touch && !pressed_) || last_ == p) return true;
    last_ = p;
    if (pointing_ == Pointing::Touch)
        return call_server(protocol::FingerRequest{uint32_t(p.x), uint32_t(p.y), 1}).has_value();
    return call_server(protocol::PointerInputRequest{MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, absolute(p.x, width_),
                                                     absolute(p.y, height_)})
        .has_value();
}

bool InputMapper::release(Point p) {
    if (!std::exchange(pressed_, false)) return true;
    last_ = p;
    if (pointing_ == Pointing::Touch)
        return call_server(protocol::FingerRequest{uint32_t(p.x), uint32_t(p.y), 0}).has_value();
    return call_server(protocol::PointerInputRequest{MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_LEFTUP,
                                                     absolute(p.x, width_), absolute(p.y, height_)})
        .has_value();
}

// A key that types a character arrives as text as well (SDL_TEXTINPUT); it goes as text only, or
// the device would make the character twice (the program's TranslateMessage makes one of its
// key). With Control held no text comes, and the key itself goes, so that Ctrl+V pastes; with Alt
// held too, so that Alt and a letter reach a dialog as its mnemonic.
bool InputMapper::key(SDL_Keycode sym, bool down) {
    std::optional<uint32_t> vk = virtual_key(sym);
    if (!vk) return true;
    if (down) {
        if (is_character_key(sym) && !control_held() && !alt_held()) return true;
        keys_down_.insert(*vk);
    } else if (!keys_down_.erase(*vk)) {
        return true;
    }
    return call_server(protocol::KeyRequest{*vk, down ? 1u : 0u, down ? 0u : 1u}).has_value();
}

bool InputMapper::text(const char *utf8) {
    if (control_held() || alt_held()) return true;
    return call_server(protocol::TypeTextRequest{utf8_to_utf16(utf8)}).has_value();
}

}  // namespace ce::cli
