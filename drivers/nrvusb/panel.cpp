#include "panel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace ce::panel {

namespace {

constexpr std::int32_t kFullRange = kConverterRange;

// Below this share of the converter's range on an axis, one raw unit is worth more than a few pixels.
constexpr std::int32_t kSmallSpan = kConverterRange / 4;
// Noise that four averaged-out targets still take away.
constexpr int kSlightNoise = 3;

std::int32_t rounded(double raw) {
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::lround(std::clamp(raw, lo, hi)));
}

// The raw value at fraction position/extent of the axis, rounded to the nearest unit and kept in range.
std::int32_t along(const RawAxis &axis, int position, int extent, int jitter) {
    const double span = static_cast<double>(axis.at_end) - axis.at_start;
    return rounded(axis.at_start + span * position / std::max(extent, 1) + jitter);
}

// The same at a fraction of the axis that flaws have already bent.
std::int32_t along(const RawAxis &axis, double fraction, int jitter) {
    const double span = static_cast<double>(axis.at_end) - axis.at_start;
    return rounded(axis.at_start + span * fraction + jitter);
}

// Fraction t of an axis as a panel with compressed edges reads it: slope rate * s over the outer
// `share` at either end, s in between, with s chosen so that 0 and 1 stay where they are.
double compressed(double t, double share, double rate) {
    if (share <= 0) return t;
    const double s = 1.0 / (1.0 - 2 * share + 2 * rate * share);
    if (t < share) return s * rate * t;
    if (t > 1 - share) return 1 - s * rate * (1 - t);
    return s * rate * share + s * (t - share);
}

}  // namespace

const std::vector<Profile> &profiles() {
    // The first six are exact linear panels; the rest have the flaws of real ones, each in its own
    // profile so that its error after calibration shows alone, and all of them together in "factory".
    static const std::vector<Profile> all = {
        {"ideal", "exactly the default range 0..0x2EC0 on both axes, no noise", {0, kFullRange}, {0, kFullRange},
         false, 0},
        {"default", "roughly the default range, with an offset, a few percent short and 3 units of noise",
         {150, 11650}, {90, 11800}, false, 3},
        {"mirror-x", "raw X decreases from left to right", {11800, 200}, {100, 11850}, false, 2},
        {"mirror-y", "raw Y decreases from top to bottom", {120, 11820}, {11780, 160}, false, 2},
        {"swap-xy", "raw X follows the screen's height, raw Y its width", {120, 11820}, {160, 11810}, true, 2},
        {"rotate-90", "raw X follows the height from bottom to top, raw Y the width", {11840, 140}, {110, 11790},
         true, 2},
        {.name = "tilted",
         .description = "like default, with its axes turned 1.5 degrees against the screen's",
         .raw_x = {150, 11650},
         .raw_y = {90, 11800},
         .noise = 3,
         .rotation_degrees = 1.5},
        {.name = "soft-edges",
         .description = "the default range with its response compressed over the outer 8% of each axis to "
                        "40% of the rate in between; no noise",
         .raw_x = {0, kFullRange},
         .raw_y = {0, kFullRange},
         .edge_share = 0.08,
         .edge_rate = 0.4},
        {.name = "noisy",
         .description = "like default, with 30 units of noise, and one reading in 40 off by a further 400 units",
         .raw_x = {150, 11650},
         .raw_y = {90, 11800},
         .noise = 30,
         .outlier_every = 40,
         .outlier = 400},
        {.name = "small-range",
         .description = "raw X over 5200..6300 and raw Y over 5400..6100, a tenth of the converter's range, "
                        "with 2 units of noise",
         .raw_x = {5200, 6300},
         .raw_y = {5400, 6100},
         .noise = 2},
        {.name = "factory",
         .description = "all of these, milder: turned 1 degree, the outer 6% compressed to half the rate, 12 "
                        "units of noise, one reading in 60 off by a further 300, raw range 3000..9000 x "
                        "2500..8500",
         .raw_x = {3000, 9000},
         .raw_y = {2500, 8500},
         .noise = 12,
         .rotation_degrees = 1.0,
         .edge_share = 0.06,
         .edge_rate = 0.5,
         .outlier_every = 60,
         .outlier = 300},
    };
    return all;
}

std::uint64_t Noise::next() {
    // splitmix64: tiny, well mixed and identical on every platform.
    state_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

int Noise::jitter(int amplitude) {
    // a draw is taken even for no amplitude, so that a profile's stream does not depend on its noise
    const std::uint64_t z = next();
    if (amplitude <= 0) return 0;
    const auto width = 2 * static_cast<std::uint64_t>(amplitude) + 1;
    return static_cast<int>(static_cast<std::int64_t>(z % width) - amplitude);
}

bool Noise::one_in(int n) { return n > 0 && next() % static_cast<std::uint64_t>(n) == 0; }

int Noise::sign() { return (next() >> 63) ? 1 : -1; }

RawPoint Profile::to_raw(int screen_x, int screen_y, int screen_w, int screen_h, Noise &noise_source) const {
    int jitter_x = noise_source.jitter(noise);
    int jitter_y = noise_source.jitter(noise);
    if (outlier_every > 0 && noise_source.one_in(outlier_every)) {
        jitter_x += noise_source.sign() * outlier;
        jitter_y += noise_source.sign() * outlier;
    }
    if (rotation_degrees == 0 && edge_share <= 0) {
        // exact panels keep the integer computation they have always had, to the last rounding
        if (exchanged) {
            return {along(raw_x, screen_y, screen_h, jitter_x), along(raw_y, screen_x, screen_w, jitter_y)};
        }
        return {along(raw_x, screen_x, screen_w, jitter_x), along(raw_y, screen_y, screen_h, jitter_y)};
    }
    const double w = std::max(screen_w, 1), h = std::max(screen_h, 1);
    const double angle = rotation_degrees * std::numbers::pi / 180;
    const double dx = screen_x - w / 2, dy = screen_y - h / 2;
    const double turned_x = w / 2 + dx * std::cos(angle) - dy * std::sin(angle);
    const double turned_y = h / 2 + dx * std::sin(angle) + dy * std::cos(angle);
    const double u = compressed(turned_x / w, edge_share, edge_rate);
    const double v = compressed(turned_y / h, edge_share, edge_rate);
    if (exchanged) return {along(raw_x, v, jitter_x), along(raw_y, u, jitter_y)};
    return {along(raw_x, u, jitter_x), along(raw_y, v, jitter_y)};
}

bool Profile::flawed() const {
    const auto span = [](const RawAxis &a) { return std::abs(static_cast<std::int64_t>(a.at_end) - a.at_start); };
    return rotation_degrees != 0 || edge_share > 0 || outlier_every > 0 || noise > kSlightNoise ||
           span(raw_x) < kSmallSpan || span(raw_y) < kSmallSpan;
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
