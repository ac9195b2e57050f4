#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "panel.h"

namespace {

using ce::panel::find_profile;
using ce::panel::Noise;
using ce::panel::Profile;
using ce::panel::RawPoint;

constexpr int kW = 640;
constexpr int kH = 480;
constexpr int kFullRange = 0x2EC0;

TEST(PanelProfiles, EveryListedNameIsFoundAndUnknownNamesAreNot) {
    const auto names = ce::panel::profile_names();
    for (const char *required : {"ideal", "default", "mirror-x", "swap-xy"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), required), names.end()) << required << " is not listed";
    }
    for (const auto &name : names) {
        const auto profile = find_profile(name);
        ASSERT_TRUE(profile) << name << " is listed but not found";
        EXPECT_EQ(profile->name, name);
    }
    EXPECT_FALSE(find_profile("Ideal")) << "names are exact";
    EXPECT_FALSE(find_profile(""));
    EXPECT_FALSE(find_profile("mirror"));
}

TEST(PanelProfiles, IdealIsTheDefaultRangeExactly) {
    const auto ideal = *find_profile("ideal");
    Noise noise(1);
    const struct {
        int x, y;
        RawPoint raw;
    } cases[] = {
        {0, 0, {0, 0}},
        {kW, kH, {kFullRange, kFullRange}},
        {kW / 2, kH / 2, {kFullRange / 2, kFullRange / 2}},
        {kW / 4, 3 * kH / 4, {kFullRange / 4, 3 * kFullRange / 4}},
    };
    for (const auto &c : cases) {
        const RawPoint raw = ideal.to_raw(c.x, c.y, kW, kH, noise);
        EXPECT_EQ(raw, c.raw) << "screen (" << c.x << ", " << c.y << "): expected raw (" << c.raw.x << ", " << c.raw.y
                              << "), got (" << raw.x << ", " << raw.y << ")";
    }
}

// Which screen axis drives each raw axis, and in which direction.
struct Orientation {
    const char *profile;
    bool raw_x_follows_height;
    int raw_x_direction;
    int raw_y_direction;
};

void PrintTo(const Orientation &o, std::ostream *os) { *os << o.profile; }

class PanelOrientation : public ::testing::TestWithParam<Orientation> {};

TEST_P(PanelOrientation, RawAxesFollowTheirScreenAxesOverRoughlyTheDefaultRange) {
    const Orientation o = GetParam();
    Profile profile = *find_profile(o.profile);
    profile.noise = 0;
    Noise noise(1);
    const RawPoint top_left = profile.to_raw(0, 0, kW, kH, noise);
    const RawPoint right = profile.to_raw(kW, 0, kW, kH, noise);
    const RawPoint down = profile.to_raw(0, kH, kW, kH, noise);

    // Along the driving screen axis a raw axis crosses most of 0..0x2EC0; along the other it stays put.
    const int x_along = o.raw_x_follows_height ? down.x - top_left.x : right.x - top_left.x;
    const int x_across = o.raw_x_follows_height ? right.x - top_left.x : down.x - top_left.x;
    const int y_along = o.raw_x_follows_height ? right.y - top_left.y : down.y - top_left.y;
    const int y_across = o.raw_x_follows_height ? down.y - top_left.y : right.y - top_left.y;
    EXPECT_GT(x_along * o.raw_x_direction, kFullRange * 9 / 10) << "raw X changed by " << x_along;
    EXPECT_GT(y_along * o.raw_y_direction, kFullRange * 9 / 10) << "raw Y changed by " << y_along;
    EXPECT_EQ(x_across, 0) << "raw X moved along the wrong screen axis";
    EXPECT_EQ(y_across, 0) << "raw Y moved along the wrong screen axis";

    for (const RawPoint &corner : {top_left, right, down, profile.to_raw(kW, kH, kW, kH, noise)}) {
        EXPECT_GE(std::min(corner.x, corner.y), 0) << "corner (" << corner.x << ", " << corner.y << ")";
        EXPECT_LE(std::max(corner.x, corner.y), kFullRange) << "corner (" << corner.x << ", " << corner.y << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, PanelOrientation,
                         ::testing::Values(Orientation{"ideal", false, +1, +1}, Orientation{"default", false, +1, +1},
                                           Orientation{"mirror-x", false, -1, +1},
                                           Orientation{"mirror-y", false, +1, -1},
                                           Orientation{"swap-xy", true, +1, +1},
                                           Orientation{"rotate-90", true, -1, +1}),
                         [](const auto &info) {
                             std::string name = info.param.profile;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(PanelNoise, SameSeedSameReadingsAndEveryReadingWithinTheAmplitude) {
    Noise a(7), b(7), c(8);
    bool differs = false;
    std::set<int> seen;
    for (int i = 0; i < 10000; ++i) {
        const int value = a.jitter(3);
        ASSERT_EQ(value, b.jitter(3)) << "draw " << i << " of two sources with one seed";
        differs |= value != c.jitter(3);
        ASSERT_LE(std::abs(value), 3) << "draw " << i;
        seen.insert(value);
    }
    EXPECT_TRUE(differs) << "seeds 7 and 8 gave the same 10000 draws";
    EXPECT_EQ(seen.size(), 7u) << "expected every value from -3 to 3";
    EXPECT_EQ(a.jitter(0), 0);
}

TEST(PanelNoise, NoisyReadingsStayNearTheCleanReading) {
    const Profile noisy = *find_profile("default");
    ASSERT_GT(noisy.noise, 0);
    Profile clean = noisy;
    clean.noise = 0;
    Noise noise(99), unused(1);
    std::set<int> readings;
    for (int i = 0; i < 200; ++i) {
        const RawPoint expected = clean.to_raw(100, 200, kW, kH, unused);
        const RawPoint raw = noisy.to_raw(100, 200, kW, kH, noise);
        ASSERT_LE(std::abs(raw.x - expected.x), noisy.noise) << "raw X " << raw.x << " vs clean " << expected.x;
        ASSERT_LE(std::abs(raw.y - expected.y), noisy.noise) << "raw Y " << raw.y << " vs clean " << expected.y;
        readings.insert(raw.x);
    }
    EXPECT_GT(readings.size(), 1u) << "the default profile's readings never varied";
}

TEST(PanelProfiles, DegenerateScreenSizesDoNotDivideByZero) {
    const auto ideal = *find_profile("ideal");
    Noise noise(1);
    EXPECT_EQ(ideal.to_raw(1, 1, 0, -5, noise), (RawPoint{kFullRange, kFullRange}));
}

}  // namespace
