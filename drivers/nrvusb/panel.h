// The simulated USB touch panel: where a finger on the screen shows up in the panel's raw coordinates.
// Pure computation; the device server owns the hardware side and feeds the driver with these points.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ce::panel {

struct RawPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const RawPoint &, const RawPoint &) = default;
};

// A seeded source of reading jitter, so that a run can be repeated exactly.
class Noise {
public:
    explicit Noise(std::uint64_t seed = 1) : state_(seed) {}
    // Uniform in [-amplitude, amplitude]; 0 when amplitude <= 0.
    int jitter(int amplitude);

private:
    std::uint64_t state_;
};

// Raw value of one panel axis at the start (screen coordinate 0) and at the far end (the screen's width
// or height) of the screen axis that drives it; in between the panel is linear.
struct RawAxis {
    std::int32_t at_start = 0;
    std::int32_t at_end = 0;
};

struct Profile {
    std::string name;
    std::string description;
    RawAxis raw_x;
    RawAxis raw_y;
    // Raw X follows the screen's height (top to bottom) and raw Y its width (left to right).
    bool exchanged = false;
    // Each reading is off by at most this many raw units on each axis.
    int noise = 0;

    // The raw reading for a finger at screen pixel (screen_x, screen_y). Points outside the screen
    // extrapolate; a screen size below 1 counts as 1.
    RawPoint to_raw(int screen_x, int screen_y, int screen_w, int screen_h, Noise &noise_source) const;
};

// "ideal", "default", "mirror-x", "mirror-y", "swap-xy", "rotate-90"; nullopt for any other name.
std::optional<Profile> find_profile(std::string_view name);
std::vector<std::string> profile_names();

}  // namespace ce::panel
