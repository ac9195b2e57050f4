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
    // True once in n draws on average; never when n <= 0.
    bool one_in(int n);
    // -1 or +1.
    int sign();

private:
    std::uint64_t next();
    std::uint64_t state_;
};

// Raw value of one panel axis at the start (screen coordinate 0) and at the far end (the screen's width
// or height) of the screen axis that drives it; in between the panel is linear unless it has flaws.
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

    // The flaws of a real resistive panel; none of them on an exact one.
    // The panel reads a finger at screen point P as an exact panel would read P turned by this many
    // degrees about the screen's centre (positive: clockwise on the screen, whose Y axis points down).
    double rotation_degrees = 0;
    // Over this share of each axis next to either edge the raw value changes at edge_rate times its
    // rate in between: the response is compressed towards the edges. The ends keep their raw values.
    double edge_share = 0;
    double edge_rate = 1;
    // One reading in outlier_every, on average, is off by a further `outlier` raw units on each axis,
    // either way.
    int outlier_every = 0;
    int outlier = 0;

    // The raw reading for a finger at screen pixel (screen_x, screen_y). Points outside the screen
    // extrapolate; a screen size below 1 counts as 1.
    RawPoint to_raw(int screen_x, int screen_y, int screen_w, int screen_h, Noise &noise_source) const;

    // Whether the panel has an error the four-target calibration cannot take away: turned axes, a
    // compressed edge, outliers, more than 3 units of noise, or a raw range below a quarter of the
    // converter's on either axis, where one unit is more than a few pixels' share.
    bool flawed() const;
};

// The converter's range, 0..0x2EC0 on both axes: the range the loader's default calibration text announces.
constexpr std::int32_t kConverterRange = 0x2EC0;

// "ideal", "default", "mirror-x", "mirror-y", "swap-xy", "rotate-90", then the flawed ones: "tilted",
// "soft-edges", "noisy", "small-range", "factory"; nullopt for any other name.
std::optional<Profile> find_profile(std::string_view name);
std::vector<std::string> profile_names();
// The rows of the panel table, in order.
const std::vector<Profile> &profiles();

}  // namespace ce::panel
