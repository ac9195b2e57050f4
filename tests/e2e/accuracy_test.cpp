// cedev accuracy on a calibrated device whose panel has compressed edges: the error it reports is the
// error that follows from the panel's own map and the calibration record the driver received.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "device_fixture.h"
#include "mapping.h"
#include "panel.h"
#include "touchdrv.h"

namespace ce::test {
namespace {

// Checks that `cedev accuracy` reports the error that follows from the soft-edges panel's own map
// and the calibration record the driver actually received. The test boots that panel, activates
// the driver and runs one calibration pass, which it accepts with Enter. It then reads the last
// record from the driver log and recomputes every grid point, the mean, the p95 value and the
// largest error, and compares them with the JSON report. Two further checks cover the 3x3
// text-and-picture run and the refusal of bad `--grid` values or a missing driver.
constexpr int kW = 800, kH = 480;
// The log stores codes as text, so this is compared through `hex32` against each entry's "code"
// field.
constexpr unsigned kSetCalib = 0xF280C;

// The last calibration record the driver received, from `cedev log --json`.
std::optional<CALIBDATA> received_record(const Device &device) {
    // Stays empty if the log is not an array or no entry matches; otherwise each match overwrites
    // it, so the last record received wins.
    std::optional<CALIBDATA> record;
    const nlohmann::json log = device.driver_log();
    if (!log.is_array()) return record;
    for (const nlohmann::json &entry : log) {
        if (entry.value("entry", "") != "IOControl" || entry.value("code", "") != hex32(kSetCalib)) continue;
        const std::string hex = entry.value("in", "");
        // The input is two hex characters per byte, so an entry of any other length is skipped
        // rather than partly decoded.
        if (hex.size() != 2 * sizeof(CALIBDATA)) continue;
        unsigned char bytes[sizeof(CALIBDATA)];
        // Each character pair is parsed in base 16; a non-hex pair makes `std::stoul` throw, which
        // fails the test.
        for (size_t i = 0; i < sizeof bytes; ++i)
            bytes[i] = static_cast<unsigned char>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
        CALIBDATA data;
        // The bytes are copied in as they are, so the logged bytes must already be in the struct's
        // in-memory layout.
        std::memcpy(&data, bytes, sizeof data);
        record = data;
    }
    return record;
}

struct Point {
    int x = 0, y = 0;
    // The defaulted equality compares x and y, which lets `EXPECT_EQ` compare whole points.
    friend bool operator==(const Point &, const Point &) = default;
};

struct Reported {
    Point touch, pointer;
    double error = 0;
};

TEST(Accuracy, TheReportedErrorIsTheOneThePanelsMapAndTheDriversRecordGive) {
    Device device(false);
    ASSERT_EQ(device.cedev({"boot", "--panel", "soft-edges"}).exit_code, 0);
    CommandResult activated = run_command({Device::program_file("drvclient").string(), "key activate"}, device.env());
    ASSERT_EQ(activated.out, "key ok\nactivate ok\n");
    HostProcess calib({Device::image_file("NrvusbCalib.exe").string()}, device.env());
    // An empty string means every target of pass 0 was touched.
    ASSERT_EQ(touch_calibration_targets(device, 0), "");
    ASSERT_EQ(device.cedev({"wait", "--window", "校准确认"}).exit_code, 0);
    device.cedev({"key", "ENTER"});
    ASSERT_EQ(calib.wait(), 0);
    const std::optional<CALIBDATA> record = received_record(device);
    ASSERT_TRUE(record) << "no calibration record in the driver's log";

    const nlohmann::json report = device.json({"accuracy"});
    ASSERT_TRUE(report.is_object()) << "cedev accuracy --json gave no JSON document";
    const auto point = [](const nlohmann::json &xy) { return Point{xy.at("x").get<int>(), xy.at("y").get<int>()}; };
    std::vector<Reported> reported;
    for (const nlohmann::json &p : report.at("points"))
        reported.push_back({point(p.at("touch")), point(p.at("pointer")), p.at("error").get<double>()});
    ASSERT_EQ(reported.size(), 25u) << "a 5x5 grid by default: " << report.dump();

    // the panel has no noise: each touch reads as its map says, and the driver maps that with the record
    const panel::Profile profile = *panel::find_profile("soft-edges");
    // With zero noise, `to_raw` gives the same raw point every time, so the `Noise` object and its
    // seed do not affect the expected values.
    ASSERT_EQ(profile.noise, 0);
    const auto mapping = nrvusb::Mapping::from_record(*record);
    ASSERT_TRUE(mapping);
    panel::Noise unused(1);
    std::vector<double> errors;
    for (size_t i = 0; i < reported.size(); ++i) {
        const int column = static_cast<int>(i % 5), row = static_cast<int>(i / 5);
        // Grid positions run from 5% to 95% in steps of 22.5%, truncated by integer division:
        // column 1 gives 800*275/1000 = 220, row 1 gives 480*275/1000 = 132, and column 4 gives
        // 800*950/1000 = 760.
        const Point touch{kW * (50 + 225 * column) / 1000, kH * (50 + 225 * row) / 1000};
        EXPECT_EQ(reported[i].touch, touch) << "point " << i << " of the grid from 5% to 95%";
        const panel::RawPoint raw = profile.to_raw(touch.x, touch.y, kW, kH, unused);
        const nrvusb::ScreenPoint landed = mapping->to_screen(raw.x, raw.y, {kW, kH});
        EXPECT_EQ(reported[i].pointer, (Point{landed.x, landed.y}))
            << "touch (" << touch.x << ", " << touch.y << "): expected the pointer at (" << landed.x << ", " << landed.y
            << ")";
        // The error is the straight-line pixel distance between the finger and where the driver's
        // mapping puts the pointer.
        const double error = std::hypot(landed.x - touch.x, landed.y - touch.y);
        EXPECT_NEAR(reported[i].error, error, 0.001) << "touch (" << touch.x << ", " << touch.y << ")";
        errors.push_back(error);
    }
    double mean = 0;
    // Each term is divided by the count as it is added, giving the plain average of the 25 errors.
    for (double e : errors) mean += e / static_cast<double>(errors.size());
    std::vector<double> sorted = errors;
    std::sort(sorted.begin(), sorted.end());
    // `max_element` returns the first of equal maxima, so `worst` is the earliest grid index
    // holding the largest error.
    const size_t worst = std::max_element(errors.begin(), errors.end()) - errors.begin();
    EXPECT_NEAR(report.at("mean").get<double>(), mean, 0.001) << "the mean";
    // In 25 ascending values, index 23 is the 24th value, the one the report calls p95.
    EXPECT_NEAR(report.at("p95").get<double>(), sorted[23], 0.001) << "the 95th percentile: the 24th of 25";
    EXPECT_NEAR(report.at("largest").get<double>(), sorted[24], 0.001) << "the largest";
    EXPECT_EQ(point(report.at("worst").at("touch")), reported[worst].touch) << "where the largest is";
    // The compressed edges must leave more than 5 pixels of error that a four-point calibration
    // cannot remove.
    EXPECT_GT(sorted[24], 5.0) << "the compressed edges leave an error the calibration cannot take away";

    // the same for people, on a 3x3 grid, with its picture
    const std::filesystem::path picture = device.root() / "errors.png";
    CommandResult r = device.cedev({"accuracy", "--grid", "3", "--picture", picture.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("9 touches on a 3x3 grid: mean "), std::string::npos) << r.out;
    std::optional<gdi::Surface> map = gdi::read_png(picture);
    ASSERT_TRUE(map) << "no picture at " << picture;
    EXPECT_EQ(map->width(), kW);
    // The picture is as wide as the screen but taller, because a caption is drawn below the screen
    // image.
    EXPECT_GT(map->height(), kH) << "the screen, and its caption below";
}

TEST(Accuracy, RefusesABadGridAndADeviceWithoutADriver) {
    Device device;
    // "0" and "21" fall outside the accepted range, "x" is not a number and "" is empty; each must
    // be rejected with exit code 2.
    for (const char *grid : {"0", "21", "x", ""}) {
        CommandResult r = device.cedev({"accuracy", "--grid", grid});
        EXPECT_EQ(r.exit_code, 2) << grid;
        EXPECT_NE(r.err.find("bad --grid"), std::string::npos) << grid << ": " << r.err;
    }
    // No driver is activated on this device, so the command fails with exit code 1 and a fixed
    // message.
    CommandResult r = device.cedev({"accuracy"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "cedev: no driver is listening to the panel\n");
}

}  // namespace
}  // namespace ce::test
