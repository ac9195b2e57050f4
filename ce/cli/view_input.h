// The desktop's mouse and keyboard in the view, turned into the device's input: the left button
// is a finger on the touch panel (or, chosen so, the device's mouse) at the device point under
// it; keys go to the foreground window as `cedev key` sends them and text as `cedev type` does.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string_view>

namespace ce::cli {

// The keys the view sends to the device by name (ESC, ENTER, TAB, BACK, arrows, ...), with
// letters and digits by themselves; nullopt for others.
std::optional<SDL_Keycode> key_by_name(std::string_view name);

class InputMapper {
public:
    enum class Pointing { Touch, Mouse };
    InputMapper(int device_width, int device_height, int scale, Pointing pointing)
        : width_(device_width), height_(device_height), scale_(scale), pointing_(pointing) {}

    // Sends what the event means to the device; false when the device did not answer.
    bool handle(const SDL_Event &event);

private:
    struct Point {
        int x, y;
        friend bool operator==(const Point &, const Point &) = default;
    };
    Point device_point(int window_x, int window_y) const;
    bool press(Point p);
    bool drag(Point p);
    bool release(Point p);
    bool key(SDL_Keycode sym, bool down);
    bool text(const char *utf8);

    int width_, height_, scale_;
    Pointing pointing_;
    bool pressed_ = false;
    std::optional<Point> last_;
    // keys whose press went to the device, so that their release goes too, and only theirs
    std::set<uint32_t> keys_down_;
};

}  // namespace ce::cli
