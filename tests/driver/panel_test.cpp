/*
 * Tests a simulated touch panel whose named profiles map screen pixels to raw converter readings
 * through to_raw, drawing jitter from a seeded Noise source passed in by reference. Profiles are
 * looked up by exact name and copied, so a test can zero a copy's noise or outlier fields and
 * compare it with the original. The tests cover the name list, the ideal linear map, each
 * profile's axis orientation and direction, noise repeatability and bounds, and readings pinned to
 * the unit under a fixed seed. They also cover each flawed profile's distortion: tilt, soft edges,
 * outliers and a small range. Readings under noise depend on the order of to_raw calls on one
 * Noise, so the pinned cases reuse one source across their points.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstdlib>
#include <set>

#include "panel.h"

namespace {

using ce::panel::find_profile;
using ce::panel::Noise;
using ce::panel::Profile;
using ce::panel::RawPoint;

// Screen size used by most tests; kFullRange is the raw value the ideal profile gives at the far
// screen edge.
constexpr int kW = 640;
constexpr int kH = 480;
constexpr int kFullRange = 0x2EC0;

// Checks both directions: every listed name resolves to a profile carrying that same name, and
// near misses resolve to nothing.
TEST(PanelProfiles, EveryListedNameIsFoundAndUnknownNamesAreNot) {
    const auto names = ce::panel::profile_names();
    // These are the names the other tests look up, so each must be listed.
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
    // A prefix of "mirror-x" and "mirror-y", so a prefix match would wrongly succeed here.
    EXPECT_FALSE(find_profile("mirror"));
}

// The ideal profile is linear with no offset: raw = pixel * kFullRange / size, e.g. (160, 360) on
// 640x480 gives (2992, 8976). The Noise source is passed but the expected values are exact.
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
    // Profile name, also used as the printed and instantiated test name.
    const char *profile;
    // True when raw X is driven by the screen's vertical axis, as for the swapped and rotated
    // profiles.
    bool raw_x_follows_height;
    // +1 when the raw value grows with its driving screen coordinate, -1 when it shrinks.
    int raw_x_direction;
    int raw_y_direction;
};

// Lets gtest print a failing parameter as its profile name rather than as raw bytes.
void PrintTo(const Orientation &o, std::ostream *os) { *os << o.profile; }

class PanelOrientation : public ::testing::TestWithParam<Orientation> {};

TEST_P(PanelOrientation, RawAxesFollowTheirScreenAxesOverRoughlyTheDefaultRange) {
    const Orientation o = GetParam();
    Profile profile = *find_profile(o.profile);
    // Noise is zeroed so corner differences come from the map alone, which is what allows the
    // exact zero checks on the crossing axes.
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
    // Multiplying by the direction turns a mirrored axis's fall into a rise; it must exceed nine
    // tenths of the range, 10771 units.
    EXPECT_GT(x_along * o.raw_x_direction, kFullRange * 9 / 10) << "raw X changed by " << x_along;
    EXPECT_GT(y_along * o.raw_y_direction, kFullRange * 9 / 10) << "raw Y changed by " << y_along;
    EXPECT_EQ(x_across, 0) << "raw X moved along the wrong screen axis";
    EXPECT_EQ(y_across, 0) << "raw Y moved along the wrong screen axis";

    // All four corners, including bottom-right, must stay within 0..kFullRange on both raw axes.
    for (const RawPoint &corner : {top_left, right, down, profile.to_raw(kW, kH, kW, kH, noise)}) {
        EXPECT_GE(std::min(corner.x, corner.y), 0) << "corner (" << corner.x << ", " << corner.y << ")";
        EXPECT_LE(std::max(corner.x, corner.y), kFullRange) << "corner (" << corner.x << ", " << corner.y << ")";
    }
}

// rotate-90 both swaps the axes and runs raw X against screen Y; the others differ only in
// direction.
INSTANTIATE_TEST_SUITE_P(Profiles, PanelOrientation,
                         ::testing::Values(Orientation{"ideal", false, +1, +1}, Orientation{"default", false, +1, +1},
                                           Orientation{"mirror-x", false, -1, +1},
                                           Orientation{"mirror-y", false, +1, -1},
                                           Orientation{"swap-xy", true, +1, +1},
                                           Orientation{"rotate-90", true, -1, +1}),
                         [](const auto &info) {
                             std::string name = info.param.profile;
                             // gtest parameter names may hold only letters, digits and
                             // underscores, so "mirror-x" becomes "mirror_x".
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// Two sources with one seed must match draw for draw, and a third seed must differ somewhere in
// the sequence.
TEST(PanelNoise, SameSeedSameReadingsAndEveryReadingWithinTheAmplitude) {
    Noise a(7), b(7), c(8);
    bool differs = false;
    std::set<int> seen;
    for (int i = 0; i < 10000; ++i) {
        const int value = a.jitter(3);
        ASSERT_EQ(value, b.jitter(3)) << "draw " << i << " of two sources with one seed";
        // One differing draw in 10000 is enough to pass.
        differs |= value != c.jitter(3);
        ASSERT_LE(std::abs(value), 3) << "draw " << i;
        seen.insert(value);
    }
    EXPECT_TRUE(differs) << "seeds 7 and 8 gave the same 10000 draws";
    // With amplitude 3 the seven values -3..3 must all occur, so the range is neither narrowed nor
    // widened.
    EXPECT_EQ(seen.size(), 7u) << "expected every value from -3 to 3";
    EXPECT_EQ(a.jitter(0), 0);
}

TEST(PanelNoise, NoisyReadingsStayNearTheCleanReading) {
    const Profile noisy = *find_profile("default");
    ASSERT_GT(noisy.noise, 0);
    Profile clean = noisy;
    clean.noise = 0;
    // The clean reading gets its own source so it cannot advance the one the noisy readings draw
    // from.
    Noise noise(99), unused(1);
    std::set<int> readings;
    for (int i = 0; i < 200; ++i) {
        const RawPoint expected = clean.to_raw(100, 200, kW, kH, unused);
        const RawPoint raw = noisy.to_raw(100, 200, kW, kH, noise);
        ASSERT_LE(std::abs(raw.x - expected.x), noisy.noise) << "raw X " << raw.x << " vs clean " << expected.x;
        ASSERT_LE(std::abs(raw.y - expected.y), noisy.noise) << "raw Y " << raw.y << " vs clean " << expected.y;
        readings.insert(raw.x);
    }
    // Only raw X is checked for variation; more than one distinct value shows noise is applied at
    // all.
    EXPECT_GT(readings.size(), 1u) << "the default profile's readings never varied";
}

// The exact panels' readings are the ones they have always given, noise included, to the unit: a change
// here would change every recorded run on them.
TEST(PanelProfiles, ExactProfilesKeepTheirReadingsAndFlawedOnesSayTheyAreFlawed) {
    // Points on an 800x480 screen, not kW by kH; (800, 480) is the far corner and (799, 1) lies
    // just inside the top-right.
    constexpr int kPoints[5][2] = {{0, 0}, {800, 480}, {123, 457}, {400, 240}, {799, 1}};
    const struct {
        const char *profile;
        RawPoint raw[5];
    } cases[] = {
        {"ideal", {{0, 0}, {11968, 11968}, {1840, 11395}, {5984, 5984}, {11953, 25}}},
        {"default", {{153, 92}, {11648, 11802}, {1918, 11242}, {5897, 5945}, {11633, 111}}},
        {"mirror-x", {{11802, 102}, {199, 11849}, {10019, 11289}, {5999, 5977}, {217, 125}}},
        {"mirror-y", {{122, 11782}, {11819, 159}, {1921, 719}, {5969, 5972}, {11807, 11757}}},
        {"swap-xy", {{122, 162}, {11819, 11809}, {11261, 1953}, {5969, 5987}, {146, 11796}}},
        {"rotate-90", {{11842, 112}, {139, 11789}, {703, 1908}, {5989, 5952}, {11818, 11776}}},
    };
    for (const auto &c : cases) {
        const Profile profile = *find_profile(c.profile);
        EXPECT_FALSE(profile.flawed()) << c.profile;
        // A fresh source per profile, so every profile's five readings start from the same place
        // in the sequence.
        Noise noise(0x4E5256);  // the device server's seed
        for (int i = 0; i < 5; ++i) {
            const RawPoint raw = profile.to_raw(kPoints[i][0], kPoints[i][1], 800, 480, noise);
            EXPECT_EQ(raw, c.raw[i]) << c.profile << " at (" << kPoints[i][0] << ", " << kPoints[i][1]
                                     << "): expected (" << c.raw[i].x << ", " << c.raw[i].y << "), got (" << raw.x
                                     << ", " << raw.y << ")";
        }
    }
    // Each flawed profile must exist and report flawed(); the exact ones above must not.
    for (const char *name : {"tilted", "soft-edges", "noisy", "small-range", "factory"}) {
        const auto profile = find_profile(name);
        ASSERT_TRUE(profile) << name;
        EXPECT_TRUE(profile->flawed()) << name;
    }
}

// A profile without its noise, so that a reading is its map alone.
Profile clean(const char *name) {
    Profile profile = *find_profile(name);
    profile.noise = 0;
    // Zeroing outlier_every turns off the periodic outliers that the noisy profile adds.
    profile.outlier_every = 0;
    return profile;
}

TEST(PanelFlaws, TiltedTurnsItsAxesAboutTheScreensCentre) {
    const Profile tilted = clean("tilted");
    ASSERT_EQ(tilted.rotation_degrees, 1.5);
    Noise noise(1);
    const RawPoint left = tilted.to_raw(0, kH / 2, kW, kH, noise), right = tilted.to_raw(kW, kH / 2, kW, kH, noise);
    // back in screen pixels, the raw change along the screen's X axis points 1.5 degrees below it
    const double dx = (right.x - left.x) * double(kW) / (tilted.raw_x.at_end - tilted.raw_x.at_start);
    const double dy = (right.y - left.y) * double(kH) / (tilted.raw_y.at_end - tilted.raw_y.at_start);
    EXPECT_NEAR(std::atan2(dy, dx) * 180 / std::numbers::pi, 1.5, 0.02) << "raw change (" << right.x - left.x << ", "
                                                            << right.y - left.y << ")";
    // A copy with no rotation shows the turn pivots about the screen centre: the centre reads the
    // same both ways.
    Profile straight = tilted;
    straight.rotation_degrees = 0;
    EXPECT_EQ(tilted.to_raw(kW / 2, kH / 2, kW, kH, noise), straight.to_raw(kW / 2, kH / 2, kW, kH, noise))
        << "the centre stays where it is";
}

TEST(PanelFlaws, SoftEdgesCompressTheOuterEightPercentToFortyPercentOfTheRate) {
    const Profile soft = clean("soft-edges");
    Noise noise(1);
    const auto raw_x = [&](int x) { return soft.to_raw(x, kH / 2, kW, kH, noise).x; };
    // 640 * 8 / 100 truncates to 51 pixels of soft band at each edge.
    const int edge = kW * 8 / 100;
    const double edge_rate = double(raw_x(edge) - raw_x(0)) / edge;
    // The middle rate is measured over 200 pixels around the centre, clear of both soft bands.
    const double middle_rate = double(raw_x(kW / 2 + 100) - raw_x(kW / 2 - 100)) / 200;
    EXPECT_NEAR(edge_rate / middle_rate, 0.4, 0.01) << "raw units per pixel at the edge and in the middle";
    EXPECT_NEAR(double(raw_x(kW) - raw_x(kW - edge)) / edge / middle_rate, 0.4, 0.01) << "the far edge";
    // The compression bends the curve inside the range but keeps its end values.
    EXPECT_EQ(raw_x(0), 0) << "the ends keep their raw values";
    EXPECT_EQ(raw_x(kW), kFullRange);
    EXPECT_EQ(soft.to_raw(kW / 2, 0, kW, kH, noise).y, 0) << "raw Y's edge too";
}

TEST(PanelFlaws, NoisyHasOneOutlierInFortyReadingsAndTensOfUnitsOfNoiseOtherwise) {
    const Profile noisy = *find_profile("noisy");
    ASSERT_EQ(noisy.noise, 30);
    Noise unused(1);
    // The clean reading of the same point, against which each noisy reading is measured.
    const RawPoint expected = clean("noisy").to_raw(300, 200, kW, kH, unused);
    Noise noise(0x4E5256);
    // 40000 readings should hold about 1000 outliers; the tolerance below allows 880 to 1120.
    constexpr int kReadings = 40000;
    int outliers = 0, beyond_ten = 0;
    for (int i = 0; i < kReadings; ++i) {
        const RawPoint raw = noisy.to_raw(300, 200, kW, kH, noise);
        const int off_x = std::abs(raw.x - expected.x), off_y = std::abs(raw.y - expected.y);
        // A reading counts as an outlier when either axis is beyond the noise amplitude.
        if (off_x > noisy.noise || off_y > noisy.noise) {
            ++outliers;
            // an outlier is off by 400 more on both axes, the noise on top
            ASSERT_LE(std::abs(off_x - noisy.outlier), noisy.noise) << "reading " << i << " raw X " << raw.x;
            ASSERT_LE(std::abs(off_y - noisy.outlier), noisy.noise) << "reading " << i << " raw Y " << raw.y;
            continue;
        }
        // Counted only for non-outliers and only on raw X.
        beyond_ten += off_x > 10;
    }
    EXPECT_NEAR(double(outliers) / kReadings, 1.0 / 40, 0.003) << outliers << " outliers in " << kReadings;
    EXPECT_GT(beyond_ten, kReadings / 2) << "most readings off by more than 10 units";
}

TEST(PanelFlaws, SmallRangeSpansATenthOfTheConverter) {
    const Profile small = clean("small-range");
    Noise noise(1);
    const RawPoint top_left = small.to_raw(0, 0, kW, kH, noise), bottom_right = small.to_raw(kW, kH, kW, kH, noise);
    EXPECT_EQ(top_left, (RawPoint{5200, 5400}));
    EXPECT_EQ(bottom_right, (RawPoint{6300, 6100}));
    // A tenth of the range is 1196 units; the spans here are 1100 and 700.
    EXPECT_LE(bottom_right.x - top_left.x, kFullRange / 10);
    EXPECT_LE(bottom_right.y - top_left.y, kFullRange / 10);
}

// A zero width and a negative height must not divide by zero; the ideal profile then gives full
// range on both axes for (1, 1).
TEST(PanelProfiles, DegenerateScreenSizesDoNotDivideByZero) {
    const auto ideal = *find_profile("ideal");
    Noise noise(1);
    EXPECT_EQ(ideal.to_raw(1, 1, 0, -5, noise), (RawPoint{kFullRange, kFullRange}));
}

}  // namespace
