/*
 * Tests TouchDriver, which turns raw samples from on_touch into pointer reports on a Platform and
 * answers io_control requests for capture, calibration and the right-button delay. FakePlatform
 * records every report and every stored calibration text under a mutex, and the helpers wrap
 * io_control and build CALIBDATA records as a calibration program would. Capture runs in a fixed
 * order: START_CAPTURE arms the driver, the next pen-down is taken as the captured point instead
 * of moving the pointer, and GET_CAPTURE reads it. The tests cover buffer validation, that capture
 * sequence, range-to-screen mapping with clamping, unreadable key text, calibration of each
 * simulated panel, refused records, extreme values and concurrent use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kernel/text.h"
#include "panel.h"
#include "touch_driver.h"

namespace {

using ce::nrvusb::PointerEvent;
using ce::nrvusb::ScreenPoint;
using ce::nrvusb::ScreenSize;
using ce::nrvusb::TouchDriver;
using ce::nrvusb::TouchRange;

// Key text in the same form as the range's stored text: the first four hex fields are the range,
// and this text gives kDefaultRange.
const std::u16string kLoaderText = u"0x0000,0x0000,0x2EC0,0x2EC0,0x0000,0x0000,0x0000";

struct Report {
    ScreenPoint point;
    PointerEvent event;
};

// Records what the driver sends out; the mutex matters because the thread test calls
// report_pointer and store_calib_text from several threads at once.
class FakePlatform : public ce::nrvusb::Platform {
public:
    ScreenSize screen_size() override { return screen; }
    void report_pointer(ScreenPoint point, ScreenSize, PointerEvent event) override {
        std::lock_guard lock(mutex);
        reports.push_back({point, event});
    }
    bool store_calib_text(std::u16string_view text) override {
        std::lock_guard lock(mutex);
        stored.push_back(ce::utf16_to_utf8(text));
        // Whether the store works is up to the test; the driver's request still succeeds when it
        // fails.
        return store_succeeds;
    }

    // Read unlocked by screen_size, so tests set it only before the driver is used.
    ScreenSize screen{640, 480};
    bool store_succeeds = true;
    std::mutex mutex;
    std::vector<Report> reports;
    std::vector<std::string> stored;
};

// Wraps io_control so it always gets non-null counters; the caller's error word is filled only
// when given.
bool request(TouchDriver &driver, DWORD code, const void *in, DWORD in_size, void *out, DWORD out_size,
             DWORD *error = nullptr) {
    DWORD returned = 0xDEAD;
    DWORD ignored = 0;
    return driver.io_control(code, static_cast<const BYTE *>(in), in_size, static_cast<BYTE *>(out), out_size, &returned,
                             error ? error : &ignored);
}

CALIBPOINT get_capture(TouchDriver &driver) {
    // Pre-filled so an unwritten field is not mistaken for a real reading; the request itself must
    // succeed.
    CALIBPOINT point{CALIB_STATUS_PENDING, -1, -1};
    EXPECT_TRUE(request(driver, IOCTL_TOUCH_GET_CAPTURE, nullptr, 0, &point, sizeof point));
    return point;
}

void start_capture(TouchDriver &driver) {
    EXPECT_TRUE(request(driver, IOCTL_TOUCH_START_CAPTURE, nullptr, 0, nullptr, 0));
}

DWORD get_delay(TouchDriver &driver) {
    // All-ones in both words so a read that writes nothing stands out.
    RBNDELAY delay{0xFFFFFFFF, 0xFFFFFFFF};
    EXPECT_TRUE(request(driver, IOCTL_TOUCH_GET_RBNDELAY, nullptr, 0, &delay, sizeof delay));
    return delay.dwDelayMs;
}

// A pen-down and a lift at one point; outside capture the driver answers with a down and an up
// report.
void tap(TouchDriver &driver, LONG x, LONG y) {
    driver.on_touch(true, x, y);
    driver.on_touch(false, x, y);
}

// The record as the calibration program builds it from four touches at a quarter and three quarters of
// the screen, in the order top-left, bottom-right, bottom-left, top-right.
void extrapolate(LONG u, LONG v, LONG &first, LONG &second) {
    // u and v are readings at a quarter and three quarters of the screen; extending by half their
    // distance on each side reaches the edges, e.g. u = 3000, v = 9000 gives h = 3000, first = 0,
    // second = 12000. Equal readings give the fixed 0 and 8191.
    if (v > u) {
        const LONG h = (v - u) / 2;
        first = u - h;
        second = v + h;
    } else if (v < u) {
        const LONG h = (u - v) / 2;
        first = u + h;
        second = v - h;
    } else {
        first = 0;
        second = 8191;
    }
}

void combine(LONG a1, LONG b1, LONG a2, LONG b2, LONG &lo, LONG &hi) {
    // Averages the two diagonals' estimates of each edge. When the diagonals run the same way on
    // this axis, as for X, their starts pair up; when they run opposite ways, as for Y, where
    // top-left to bottom-right goes down but bottom-left to top-right goes up, each start pairs
    // with the other's end.
    if ((b1 > a1) == (b2 > a2)) {
        lo = (a1 + a2) / 2;
        hi = (b1 + b2) / 2;
    } else {
        lo = (a1 + b2) / 2;
        hi = (b1 + a2) / 2;
    }
}

// p holds the captured readings in target order: top-left, bottom-right, bottom-left, top-right.
CALIBDATA calibration_record(const std::array<POINT, 4> &p) {
    CALIBDATA d{};
    extrapolate(p[0].x, p[1].x, d.ptTopLeft.x, d.ptBottomRight.x);
    extrapolate(p[0].y, p[1].y, d.ptTopLeft.y, d.ptBottomRight.y);
    extrapolate(p[2].x, p[3].x, d.ptBottomLeft.x, d.ptTopRight.x);
    extrapolate(p[2].y, p[3].y, d.ptBottomLeft.y, d.ptTopRight.y);
    combine(d.ptTopLeft.x, d.ptBottomRight.x, d.ptBottomLeft.x, d.ptTopRight.x, d.xLeft, d.xRight);
    combine(d.ptTopLeft.y, d.ptBottomRight.y, d.ptBottomLeft.y, d.ptTopRight.y, d.yTop, d.yBottom);
    return d;
}

// A record with exact corners; its edges come from the top-left and bottom-right corners alone.
CALIBDATA corners(POINT top_left, POINT bottom_right, POINT bottom_left, POINT top_right) {
    CALIBDATA d{};
    d.ptTopLeft = top_left;
    d.ptBottomRight = bottom_right;
    d.ptBottomLeft = bottom_left;
    d.ptTopRight = top_right;
    d.xLeft = top_left.x;
    d.yTop = top_left.y;
    d.xRight = bottom_right.x;
    d.yBottom = bottom_right.y;
    return d;
}

class TouchDriverTest : public ::testing::Test {
protected:
    // Where the driver puts the pointer for one tap; the down report is the one that counts.
    ScreenPoint pointer_for(LONG raw_x, LONG raw_y) {
        const std::size_t before = platform.reports.size();
        tap(driver, raw_x, raw_y);
        EXPECT_EQ(platform.reports.size(), before + 2) << "a tap gives a down and an up report";
        // The down report comes first after the tap, so it sits at index before.
        return platform.reports.at(before).point;
    }

    FakePlatform platform;
    // Starts from the default range in kLoaderText and a delay of 0.
    TouchDriver driver{platform, kLoaderText, 0};
};

// --- Requests and their buffers ---------------------------------------------------------------------

struct CodeSizes {
    const char *name;
    DWORD code;
    // in and out are the only sizes each code accepts; 0 means no buffer is expected.
    DWORD in;
    DWORD out;
};

const CodeSizes kCodes[] = {
    {"GET_CAPTURE", IOCTL_TOUCH_GET_CAPTURE, 0, 12},
    {"START_CAPTURE", IOCTL_TOUCH_START_CAPTURE, 0, 0},
    {"SET_CALIB", IOCTL_TOUCH_SET_CALIB, 56, 0},
    {"GET_RBNDELAY", IOCTL_TOUCH_GET_RBNDELAY, 0, 8},
    {"SET_RBNDELAY", IOCTL_TOUCH_SET_RBNDELAY, 8, 0},
};

// A valid input for each code: a good record for SET_CALIB, 2000 ms for SET_RBNDELAY.
std::array<BYTE, 64> valid_input(DWORD code) {
    // 64 bytes is larger than any request's size, so the wrong-size variants with one extra byte
    // still read inside the array.
    std::array<BYTE, 64> in{};
    if (code == IOCTL_TOUCH_SET_CALIB) {
        // A 400-unit square with no tilt, which the driver accepts.
        const CALIBDATA record = corners({0, 0}, {400, 400}, {0, 400}, {400, 0});
        std::memcpy(in.data(), &record, sizeof record);
    } else if (code == IOCTL_TOUCH_SET_RBNDELAY) {
        const RBNDELAY delay{2000, 0};
        std::memcpy(in.data(), &delay, sizeof delay);
    }
    return in;
}

TEST_F(TouchDriverTest, EachCodeSucceedsWithItsExactSizesAndReportsTheBytesWritten) {
    for (const CodeSizes &c : kCodes) {
        const auto in = valid_input(c.code);
        std::array<BYTE, 64> out{};
        DWORD returned = 0xDEAD, error = 0xBEEF;
        EXPECT_TRUE(driver.io_control(c.code, c.in ? in.data() : nullptr, c.in, c.out ? out.data() : nullptr, c.out,
                                      &returned, &error))
            << c.name << " failed with error " << error;
        EXPECT_EQ(returned, c.out) << c.name << ": bytes returned";
    }
    // 2000 is the delay valid_input gave SET_RBNDELAY in the loop.
    EXPECT_EQ(get_delay(driver), 2000u);
    EXPECT_EQ(platform.stored.size(), 1u) << "SET_CALIB stores the range once";
}

TEST_F(TouchDriverTest, AnyWrongSizeOrMissingBufferFailsAndChangesNothing) {
    // A state that every request could disturb: a captured point, a delay, the loader's range.
    const RBNDELAY delay{1500, 0};
    ASSERT_TRUE(request(driver, IOCTL_TOUCH_SET_RBNDELAY, &delay, sizeof delay, nullptr, 0));
    start_capture(driver);
    tap(driver, 1234, 567);

    for (const CodeSizes &c : kCodes) {
        struct Variant {
            DWORD in_size, out_size;
            bool in_present, out_present;
        };
        std::vector<Variant> variants;
        // Three wrong input sizes per code: one over, one under (4 when none is expected), and
        // either a size from another request or 0. For SET_CALIB that is 57, 55 and 0; for a code
        // with no input it is 1, 4 and 56.
        for (DWORD size : {c.in + 1, c.in == 0 ? 4u : c.in - 1, c.in == 0 ? 56u : 0u}) {
            variants.push_back({size, c.out, true, true});
        }
        for (DWORD size : {c.out + 1, c.out == 0 ? 4u : c.out - 1, c.out == 0 ? 12u : 0u}) {
            variants.push_back({c.in, size, true, true});
        }
        // A missing buffer paired with the correct size must also fail.
        if (c.in > 0) variants.push_back({c.in, c.out, false, true});
        if (c.out > 0) variants.push_back({c.in, c.out, true, false});

        for (const Variant &v : variants) {
            const auto in = valid_input(c.code);
            std::array<BYTE, 64> out;
            // The 0xAB fill exposes any write into the output buffer.
            out.fill(0xAB);
            DWORD returned = 0xDEAD, error = 0;
            const bool ok = driver.io_control(c.code, v.in_present ? in.data() : nullptr, v.in_size,
                                              v.out_present ? out.data() : nullptr, v.out_size, &returned, &error);
            const std::string what = std::string(c.name) + " with in " + std::to_string(v.in_size) +
                                     (v.in_present ? "" : " (null)") + ", out " + std::to_string(v.out_size) +
                                     (v.out_present ? "" : " (null)");
            EXPECT_FALSE(ok) << what << " succeeded";
            EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << what;
            EXPECT_EQ(returned, 0u) << what;
            EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](BYTE b) { return b == 0xAB; }))
                << what << " wrote to the output buffer";

            // After each failed request the whole state must be as it was: the capture at (1234,
            // 567), the 1500 ms delay, nothing stored, the default range.
            const CALIBPOINT point = get_capture(driver);
            EXPECT_EQ(point.dwStatus, static_cast<DWORD>(CALIB_STATUS_READY)) << what << " disturbed the capture";
            EXPECT_EQ(point.x, 1234) << what;
            EXPECT_EQ(point.y, 567) << what;
            EXPECT_EQ(get_delay(driver), 1500u) << what << " changed the delay";
            EXPECT_TRUE(platform.stored.empty()) << what << " stored a calibration";
            EXPECT_EQ(driver.range(), ce::nrvusb::kDefaultRange) << what << " changed the range";
        }
    }
}

TEST_F(TouchDriverTest, UnknownCodesAreNotSupported) {
    // Zero, a code of a different device class, a known code with its low bit set, and all ones.
    for (DWORD code : {0u, DWORD{CTL_CODE(FILE_DEVICE_MOUSE, 0xA04, METHOD_BUFFERED, FILE_ANY_ACCESS)},
                       DWORD{IOCTL_TOUCH_GET_CAPTURE | 1}, 0xFFFFFFFFu}) {
        DWORD returned = 0xDEAD, error = 0;
        EXPECT_FALSE(driver.io_control(code, nullptr, 0, nullptr, 0, &returned, &error)) << "code " << std::hex << code;
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_NOT_SUPPORTED)) << "code " << std::hex << code;
        EXPECT_EQ(returned, 0u);
    }
}

TEST_F(TouchDriverTest, NullCountersAreAllowed) {
    CALIBPOINT point{};
    EXPECT_TRUE(driver.io_control(IOCTL_TOUCH_GET_CAPTURE, nullptr, 0, reinterpret_cast<BYTE *>(&point), sizeof point,
                                  nullptr, nullptr));
    // The failing call shows the null counters are tolerated on the error path too.
    EXPECT_FALSE(driver.io_control(IOCTL_TOUCH_GET_CAPTURE, nullptr, 0, nullptr, 0, nullptr, nullptr));
}

// --- Right-button delay -----------------------------------------------------------------------------

TEST(TouchDriverDelay, StartsFromTheKeysValueAndKeepsWhatIsSet) {
    FakePlatform platform;
    // The third argument is the delay read from the key at start.
    TouchDriver driver(platform, kLoaderText, 2500);
    EXPECT_EQ(get_delay(driver), 2500u);
    // Every value, including 0 and the largest DWORD, is kept as set.
    for (DWORD ms : {1500u, 0u, 100000u, 0xFFFFFFFFu}) {
        const RBNDELAY delay{ms, 77};
        EXPECT_TRUE(request(driver, IOCTL_TOUCH_SET_RBNDELAY, &delay, sizeof delay, nullptr, 0));
        RBNDELAY read{1, 1};
        EXPECT_TRUE(request(driver, IOCTL_TOUCH_GET_RBNDELAY, nullptr, 0, &read, sizeof read));
        EXPECT_EQ(read.dwDelayMs, ms);
        // The 77 written into the reserved word is not kept.
        EXPECT_EQ(read.dwReserved, 0u) << "the reserved word comes back as 0";
    }
}

// --- Capture ----------------------------------------------------------------------------------------

TEST_F(TouchDriverTest, CaptureTakesTheNextPenDownWithoutMovingThePointer) {
    EXPECT_NE(get_capture(driver).dwStatus, static_cast<DWORD>(CALIB_STATUS_READY)) << "nothing was captured yet";

    start_capture(driver);
    const CALIBPOINT pending = get_capture(driver);
    EXPECT_EQ(pending.dwStatus, static_cast<DWORD>(CALIB_STATUS_PENDING));

    driver.on_touch(true, 3000, 4000);
    driver.on_touch(true, 3100, 4100);  // the finger slides: still the captured touch
    driver.on_touch(false, 3100, 4100);
    EXPECT_TRUE(platform.reports.empty()) << "the captured touch moved the pointer " << platform.reports.size()
                                          << " times";

    // Reading twice shows GET_CAPTURE does not consume the capture.
    for (int read = 0; read < 2; ++read) {
        const CALIBPOINT point = get_capture(driver);
        EXPECT_EQ(point.dwStatus, static_cast<DWORD>(CALIB_STATUS_READY)) << "read " << read;
        EXPECT_EQ(point.x, 3000) << "read " << read << ": the pen-down point is the one captured";
        EXPECT_EQ(point.y, 4000) << "read " << read;
    }

    // Not armed any more: the next touch is pointer input again, and the capture stays readable.
    tap(driver, 0x2EC0 / 2, 0x2EC0 / 2);
    ASSERT_EQ(platform.reports.size(), 2u);
    EXPECT_EQ(platform.reports[0].event, PointerEvent::down);
    EXPECT_EQ(platform.reports[1].event, PointerEvent::up);
    EXPECT_EQ(get_capture(driver).x, 3000);

    // Arming again drops the earlier point and returns to pending.
    start_capture(driver);
    EXPECT_EQ(get_capture(driver).dwStatus, static_cast<DWORD>(CALIB_STATUS_PENDING))
        << "a new start drops the old capture";
}

TEST_F(TouchDriverTest, StartDuringATouchWaitsForTheNextPenDown) {
    driver.on_touch(true, 1000, 1000);
    start_capture(driver);
    driver.on_touch(true, 1200, 1000);
    driver.on_touch(false, 1200, 1000);
    EXPECT_EQ(get_capture(driver).dwStatus, static_cast<DWORD>(CALIB_STATUS_PENDING));
    // The down before the start, the move and the up; the capture waits for a fresh pen-down.
    ASSERT_EQ(platform.reports.size(), 3u) << "the touch under way keeps driving the pointer";
    EXPECT_EQ(platform.reports[1].event, PointerEvent::move);
    EXPECT_EQ(platform.reports[2].event, PointerEvent::up);

    driver.on_touch(false, 5, 5);  // a lift without a touch means nothing
    tap(driver, 2000, 2500);
    const CALIBPOINT point = get_capture(driver);
    EXPECT_EQ(point.dwStatus, static_cast<DWORD>(CALIB_STATUS_READY));
    EXPECT_EQ(point.x, 2000);
    EXPECT_EQ(point.y, 2500);
    // The captured tap added no reports to the three already there.
    EXPECT_EQ(platform.reports.size(), 3u);
}

// --- Mapping ----------------------------------------------------------------------------------------

TEST_F(TouchDriverTest, BeforeCalibrationTheKeysRangeSpansTheScreen) {
    // The range maps onto 0..639 and 0..479: a half gives 320, a quarter of 480 gives 120, and
    // full range lands on the last pixel, not 640.
    EXPECT_EQ(pointer_for(0, 0), (ScreenPoint{0, 0}));
    EXPECT_EQ(pointer_for(0x2EC0 / 2, 0x2EC0 / 4), (ScreenPoint{320, 120}));
    EXPECT_EQ(pointer_for(0x2EC0, 0x2EC0), (ScreenPoint{639, 479}));
    EXPECT_EQ(pointer_for(-500, 99999), (ScreenPoint{0, 479})) << "points beyond the range are clamped";
}

TEST(TouchDriverRange, UnreadableKeyTextFallsBackToTheDefaultRange) {
    FakePlatform platform;
    // Empty text, text with no numbers, four equal fields and two fields each leave the default
    // range.
    for (const std::u16string_view text : {u"", u"garbage", u"0x10,0x10,0x10,0x10", u"0x1,0x2"}) {
        TouchDriver driver(platform, text, 0);
        EXPECT_EQ(driver.range(), ce::nrvusb::kDefaultRange) << "\"" << ce::utf16_to_utf8(text) << "\"";
    }
    TouchDriver driver(platform, u"0x0100,0x0200,0x1100,0x2200,0x0000,0x0000,0x0000", 0);
    EXPECT_EQ(driver.range(), (TouchRange{0x100, 0x200, 0x1100, 0x2200}));
    // 0x900 is midway between 0x100 and 0x1100, and 0x1200 midway between 0x200 and 0x2200, so the
    // tap lands at the centre of 640x480.
    tap(driver, 0x900, 0x1200);
    ASSERT_EQ(platform.reports.size(), 2u);
    EXPECT_EQ(platform.reports[0].point, (ScreenPoint{320, 240})) << "the key's range is the one mapped";
}

struct ProfileCase {
    const char *profile;
    int max_error_before;  // >= 0: the pointer is at most this far off before calibrating
    int min_error_before;  // > 0: somewhere it is at least this far off before calibrating
};

// Lets gtest print a failing parameter as its profile name.
void PrintTo(const ProfileCase &c, std::ostream *os) { *os << c.profile; }

class CalibratedProfile : public ::testing::TestWithParam<ProfileCase> {
protected:
    // The largest distance, over a grid reaching every edge, between finger and pointer.
    int worst_error(TouchDriver &driver, FakePlatform &platform, const ce::panel::Profile &panel,
                    ce::panel::Noise &noise) {
        const ScreenSize s = platform.screen;
        int worst = 0;
        for (int i = 0; i <= 8; ++i) {
            for (int j = 0; j <= 8; ++j) {
                // A 9 by 9 grid; clamping to width - 1 puts the last column on the last pixel,
                // e.g. 640 * 8 / 8 = 640 becomes 639.
                const int x = std::min(s.width * i / 8, s.width - 1);
                const int y = std::min(s.height * j / 8, s.height - 1);
                const auto raw = panel.to_raw(x, y, s.width, s.height, noise);
                const std::size_t before = platform.reports.size();
                tap(driver, raw.x, raw.y);
                EXPECT_EQ(platform.reports.size(), before + 2);
                const ScreenPoint p = platform.reports.at(before).point;
                // The error is the larger of the horizontal and vertical distances, taken over
                // every grid point.
                worst = std::max({worst, std::abs(p.x - x), std::abs(p.y - y)});
            }
        }
        return worst;
    }

    // Four touches on the targets, captured through the driver, as the calibration program does it.
    CALIBDATA calibrate(TouchDriver &driver, ScreenSize s, const ce::panel::Profile &panel, ce::panel::Noise &noise) {
        // On 640x480 the targets are (160, 120), (480, 360), (160, 360) and (480, 120), in the
        // order calibration_record expects.
        const int left = s.width / 4, top = s.height / 4, right = s.width * 3 / 4, bottom = s.height * 3 / 4;
        const std::array<ScreenPoint, 4> targets = {{{left, top}, {right, bottom}, {left, bottom}, {right, top}}};
        std::array<POINT, 4> raw{};
        for (std::size_t i = 0; i < targets.size(); ++i) {
            // Each target needs its own arming, since a capture takes only one pen-down.
            start_capture(driver);
            const auto touch = panel.to_raw(targets[i].x, targets[i].y, s.width, s.height, noise);
            tap(driver, touch.x, touch.y);
            const CALIBPOINT point = get_capture(driver);
            EXPECT_EQ(point.dwStatus, static_cast<DWORD>(CALIB_STATUS_READY)) << "target " << i;
            raw[i] = {point.x, point.y};
        }
        const CALIBDATA record = calibration_record(raw);
        EXPECT_TRUE(request(driver, IOCTL_TOUCH_SET_CALIB, &record, sizeof record, nullptr, 0));
        return record;
    }
};

TEST_P(CalibratedProfile, PointerFollowsTheFingerEverywhereOnlyAfterCalibration) {
    const ProfileCase c = GetParam();
    const auto panel = ce::panel::find_profile(c.profile);
    ASSERT_TRUE(panel);
    // Landscape, portrait and an odd aspect, each with a fresh platform and driver.
    for (const ScreenSize screen : {ScreenSize{640, 480}, ScreenSize{240, 320}, ScreenSize{350, 200}}) {
        const std::string where = std::string(c.profile) + " on " + std::to_string(screen.width) + "x" +
                                  std::to_string(screen.height);
        FakePlatform platform;
        platform.screen = screen;
        TouchDriver driver(platform, kLoaderText, 0);
        // A fixed seed makes the noisy readings, and so the measured errors, repeat from run to
        // run.
        ce::panel::Noise noise(2024);

        const int before = worst_error(driver, platform, *panel, noise);
        // A negative maximum means no upper bound; the mirrored and swapped panels must instead be
        // at least 150 pixels off somewhere before calibrating.
        if (c.max_error_before >= 0) {
            EXPECT_LE(before, c.max_error_before) << where << " before calibrating";
        }
        if (c.min_error_before > 0) {
            EXPECT_GE(before, c.min_error_before) << where << " before calibrating";
        }

        const std::size_t reports = platform.reports.size();
        const CALIBDATA record = calibrate(driver, screen, *panel, noise);
        // The four calibration touches are captured, so none of them may reach the pointer.
        EXPECT_EQ(platform.reports.size(), reports) << where << ": the calibration touches moved the pointer";

        const int after = worst_error(driver, platform, *panel, noise);
        EXPECT_LE(after, 3) << where << ": the pointer is off by " << after << " pixels after calibrating";

        ASSERT_EQ(platform.stored.size(), 1u) << where;
        // The stored text must be the formatted range of the record the driver accepted.
        EXPECT_EQ(platform.stored[0], ce::utf16_to_utf8(ce::nrvusb::format_calib_text(
                                          ce::nrvusb::range_of_record(record))))
            << where;
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, CalibratedProfile,
                         ::testing::Values(ProfileCase{"ideal", 1, 0}, ProfileCase{"default", 30, 5},
                                           ProfileCase{"mirror-x", -1, 150}, ProfileCase{"mirror-y", -1, 150},
                                           ProfileCase{"swap-xy", -1, 150}, ProfileCase{"rotate-90", -1, 150}),
                         [](const auto &info) {
                             std::string name = info.param.profile;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST_F(TouchDriverTest, SetCalibStoresTheOrderedRangeAndSucceedsEvenWhenTheStoreFails) {
    // Raw X mirrored: xLeft 400 > xRight 0.
    const CALIBDATA mirrored = calibration_record({{{300, 100}, {100, 300}, {300, 300}, {100, 100}}});
    ASSERT_EQ(mirrored.xLeft, 400);
    ASSERT_EQ(mirrored.xRight, 0);
    ASSERT_TRUE(request(driver, IOCTL_TOUCH_SET_CALIB, &mirrored, sizeof mirrored, nullptr, 0));
    ASSERT_EQ(platform.stored.size(), 1u);
    // The stored range is ordered low to high, yet raw X 400 still maps to the left edge below.
    EXPECT_EQ(platform.stored[0], "0x0000,0x0000,0x0190,0x0190,0x0000,0x0000,0x0000");
    EXPECT_EQ(pointer_for(400, 0), (ScreenPoint{0, 0})) << "in force at once";

    platform.store_succeeds = false;
    // Traced: corners (-85, -85), (295, 295), (-65, 295), (315, -85); combine gives X -75..305 and
    // Y -85..295.
    const CALIBDATA negative = calibration_record({{{10, 10}, {200, 200}, {30, 200}, {220, 10}}});
    EXPECT_TRUE(request(driver, IOCTL_TOUCH_SET_CALIB, &negative, sizeof negative, nullptr, 0));
    ASSERT_EQ(platform.stored.size(), 2u);
    // Negative values are written as 32-bit two's complement, -75 as 0xFFFFFFB5.
    EXPECT_EQ(platform.stored[1], "0xFFFFFFB5,0xFFFFFFAB,0x0131,0x0127,0x0000,0x0000,0x0000");
    EXPECT_EQ(driver.range(), (TouchRange{-75, -85, 305, 295}));
}

TEST_F(TouchDriverTest, RecordsWithoutAreaAreRefusedAndTheMappingStays) {
    // A record with its axes swapped and mirrored, accepted so that each refusal below has a
    // mapping to keep.
    const CALIBDATA good = corners({11968, 0}, {0, 11968}, {11968, 11968}, {0, 0});
    ASSERT_TRUE(request(driver, IOCTL_TOUCH_SET_CALIB, &good, sizeof good, nullptr, 0));
    const ScreenPoint before = pointer_for(3000, 9000);
    const TouchRange range = driver.range();

    const struct {
        const char *what;
        CALIBDATA record;
    } cases[] = {
        {"all zero", CALIBDATA{}},
        {"all corners equal", corners({100, 100}, {100, 100}, {100, 100}, {100, 100})},
        // Four touches on one spot give 0 and 8191 on both diagonals: all corners on one line.
        {"one spot touched four times", calibration_record({{{50, 60}, {50, 60}, {50, 60}, {50, 60}}})},
        {"corners on a line", corners({0, 0}, {400, 800}, {100, 200}, {300, 600})},
        {"a sliver one unit off a line", corners({0, 0}, {100000, 100001}, {50000, 50000}, {-100000, -100000})},
        {"extreme corners on a line", corners({INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN},
                                              {INT_MAX, INT_MAX})},
        {"one raw axis without extent", corners({5, 0}, {5, 400}, {5, 400}, {5, 0})},
    };
    // Each record must fail with ERROR_INVALID_PARAMETER and leave the mapping, the range and the
    // store untouched, including near-collinear corners and corners at INT_MIN and INT_MAX.
    for (const auto &c : cases) {
        DWORD error = 0;
        EXPECT_FALSE(request(driver, IOCTL_TOUCH_SET_CALIB, &c.record, sizeof c.record, nullptr, 0, &error)) << c.what;
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << c.what;
        EXPECT_EQ(pointer_for(3000, 9000), before) << c.what << " changed the mapping";
        EXPECT_EQ(driver.range(), range) << c.what;
    }
    EXPECT_EQ(platform.stored.size(), 1u) << "only the good record was stored";
}

TEST_F(TouchDriverTest, ExtremeRawValuesNeitherOverflowNorEscapeTheScreen) {
    // Full-scale corners: the stored text shows INT_MIN as 0x80000000, raw 0 sits midway and maps
    // to the centre, and the extremes land on the screen's edges.
    const CALIBDATA huge = corners({INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}, {INT_MAX, INT_MIN});
    ASSERT_TRUE(request(driver, IOCTL_TOUCH_SET_CALIB, &huge, sizeof huge, nullptr, 0));
    EXPECT_EQ(platform.stored.back(), "0x80000000,0x80000000,0x7FFFFFFF,0x7FFFFFFF,0x0000,0x0000,0x0000");
    EXPECT_EQ(pointer_for(0, 0), (ScreenPoint{320, 240}));
    EXPECT_EQ(pointer_for(INT_MAX, INT_MAX), (ScreenPoint{639, 479}));
    EXPECT_EQ(pointer_for(INT_MIN, INT_MIN), (ScreenPoint{0, 0}));

    // A two-unit range: raw 1 is its centre, and values far outside clamp to opposite corners.
    const CALIBDATA tiny = corners({0, 0}, {2, 2}, {0, 2}, {2, 0});
    ASSERT_TRUE(request(driver, IOCTL_TOUCH_SET_CALIB, &tiny, sizeof tiny, nullptr, 0));
    EXPECT_EQ(pointer_for(1, 1), (ScreenPoint{320, 240}));
    EXPECT_EQ(pointer_for(INT_MAX, INT_MIN), (ScreenPoint{639, 0}));
    EXPECT_EQ(pointer_for(INT_MIN, INT_MAX), (ScreenPoint{0, 479}));
}

TEST(TouchDriverScreen, NoScreenMeansNoPointerButCaptureStillWorks) {
    FakePlatform platform;
    // With no screen, taps give no reports, but arming and capturing still work.
    platform.screen = {0, 0};
    TouchDriver driver(platform, kLoaderText, 0);
    tap(driver, 100, 100);
    EXPECT_TRUE(platform.reports.empty());
    start_capture(driver);
    tap(driver, 100, 200);
    EXPECT_EQ(get_capture(driver).y, 200);
}

// --- Concurrency ------------------------------------------------------------------------------------

TEST(TouchDriverThreads, RequestsFromSeveralThreadsRunAlongsideTouches) {
    FakePlatform platform;
    TouchDriver driver(platform, kLoaderText, 0);
    constexpr int kRounds = 300;
    std::vector<std::thread> threads;
    // Three threads each arm and read a capture, set a delay that is a multiple of 1000 and set a
    // calibration, while a fourth thread taps.
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&driver, t] {
            for (int i = 0; i < kRounds; ++i) {
                start_capture(driver);
                const CALIBPOINT point = get_capture(driver);
                // A concurrent tap may or may not have landed since this thread armed, so either
                // status is allowed.
                EXPECT_TRUE(point.dwStatus == CALIB_STATUS_READY || point.dwStatus == CALIB_STATUS_PENDING);
                const RBNDELAY delay{static_cast<DWORD>(1000 * t), 0};
                EXPECT_TRUE(request(driver, IOCTL_TOUCH_SET_RBNDELAY, &delay, sizeof delay, nullptr, 0));
                // Another thread may have set the delay since, but any value read must be one of
                // the multiples written.
                EXPECT_EQ(get_delay(driver) % 1000, 0u);
                const LONG edge = 11968 + t;
                const CALIBDATA record = corners({0, 0}, {edge, edge}, {0, edge}, {edge, 0});
                EXPECT_TRUE(request(driver, IOCTL_TOUCH_SET_CALIB, &record, sizeof record, nullptr, 0));
            }
        });
    }
    threads.emplace_back([&driver] {
        // 900 taps at spread raw points; the ones taken by a capture add no reports.
        for (int i = 0; i < kRounds * 3; ++i) tap(driver, i * 10, i * 7);
    });
    for (auto &thread : threads) thread.join();

    // Every SET_CALIB from the three threads stores once: 900 in all.
    EXPECT_EQ(platform.stored.size(), 3u * kRounds);
    // Downs and ups alternate: no report of one touch slipped between those of another.
    for (std::size_t i = 1; i < platform.reports.size(); ++i) {
        ASSERT_NE(platform.reports[i].event, platform.reports[i - 1].event) << "report " << i;
    }
}

}  // namespace
