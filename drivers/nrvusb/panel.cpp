#include "panel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace ce::panel {

namespace {

// 0x2EC0 is the range the loader's default calibration text announces.
constexpr std::int32_t kFullRange = 0x2EC0;

const std::array<Profile, 6> &profiles() {
    static const std::array<Profile, 6> all = {{
        {"ideal", "exactly the default range 0..0x2EC0 on both axes, no noise", {0, kFullRange}, {0, kFullRange},
         false, 0},
        {"default", "roughly the default range, with an offset, a few percent short and 3 units of noise",
         {150, 11650}, {90, 11800}, false, 3},
        {"mirror-x", "raw X decreases from left to right", {11800, 200}, {100, 11850}, false, 2},
        {"mirror-y", "raw Y decreases from top to bottom", {120, 11820}, {11780, 160}, false, 2},
        {"swap-xy", "raw X follows the screen's height, raw Y its width", {120, 11820}, {160, 11810}, true, 2},
        {"rotate-90", "raw X follows the height from bottom to top, raw Y the width", {11840, 140}, {110, 11790},
         true, 2},
    }};
    return all;
}

// The raw value at fraction position/extent of the axis, rounded to the nearest unit and kept in range.
std::int32_t along(const RawAxis &axis, int position, int extent, int jitter) {
    const double span = static_cast<double>(axis.at_end) - axis.at_start;
    const double raw = axis.at_start + span * position / std::max(extent, 1) + jitter;
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::lround(std::clamp(raw, lo, hi)));
}

}  // namespace

int Noise::jitter(int amplitude) {
    // splitmix64: tiny, well mixed and identical on every platform.
    state_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    if (amplitude <= 0) return 0;
    const auto width = 2 * static_cast<std::uint64_t>(amplitude) + 1;
    return static_cast<int>(static_cast<std::int64_t>(z % width) - amplitude);
}

RawPoint Profile::to_raw(int screen_x, int screen_y, int screen_w, int screen_h, Noise &noise_source) const {
    const int jitter_x = noise_source.jitter(noise);
    const int jitter_y = noise_source.jitter(noise);
    if (exchanged) {
        return {along(raw_x, screen_y, screen_h, jitter_x), along(raw_y, screen_x, screen_w, jitter_y)};
    }
    return {along(raw_x, screen_x, screen_w, jitter_x), along(raw_y, screen_y, screen_h, jitter_y)};
}

std::optional<Profile> find_profile(std::string_view name) {
    for (const Profile &profile : profiles()) {
        if (profile.name == name) return profile;
    }
    return std::nullopt;
}

std::vector<std::string> profile_names() {
    std::vector<std::string> names;
    for (const Profile &profile : profiles()) names.push_back(profile.name);
    return names;
}

}  // namespace ce::panel
