/*
 * Measures how far the pointer lands from where a finger touched, after calibration. grid_points
 * spreads an n x n grid over the screen; measure_grid sends each point to the server as a touch
 * and polls the pointer until the driver has moved it, collecting touched and landed pairs;
 * summarize reduces them to mean, 95th percentile and largest error; and describe turns the
 * figures and points into text. measure_grid stops at the first point that fails and returns the
 * samples gathered so far with the reason.
 */
#include "demo_measure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

#include "kernel/connection.h"

namespace ce::cli::demo {

namespace {

// Grid points lie from this share of each axis to one minus it, in thousandths.
constexpr int kInset = 50;

int grid_coordinate(int extent, int index, int n) {
    // A single point goes to the centre: 480 gives 240.
    if (n <= 1) return extent / 2;
    // For width 480 and n = 3, index 0 gives 50 thousandths, so x = 24; index 1 gives 50 + 900 / 2
    // = 500, so x = 240; index 2 gives 950, so x = 456. long long keeps extent times thousandths
    // from overflowing an int on large screens.
    const long long thousandths = kInset + (1000LL - 2 * kInset) * index / (n - 1);
    return static_cast<int>(extent * thousandths / 1000);
}

std::string px(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f px", value);
    return text;
}

}  // namespace

std::vector<ScreenPoint> grid_points(int width, int height, int n) {
    std::vector<ScreenPoint> points;
    for (int row = 0; row < n; ++row)
        for (int column = 0; column < n; ++column)
            points.push_back({grid_coordinate(width, column, n), grid_coordinate(height, row, n)});
    return points;
}

double PointerSample::error() const { return std::hypot(landed.x - touched.x, landed.y - touched.y); }

PointerStats summarize(const std::vector<PointerSample> &samples) {
    PointerStats stats;
    std::vector<double> errors;
    for (const PointerSample &s : samples) {
        errors.push_back(s.error());
        // Each error is added as its share of the mean; the loop runs only when samples is not
        // empty, so the division is never by zero.
        stats.mean += s.error() / static_cast<double>(samples.size());
        // the first of equals, so that a grid without error names no point in particular
        if (s.error() <= stats.largest) continue;
        stats.largest = s.error();
        stats.worst = s;
    }
    if (errors.empty()) return stats;
    std::sort(errors.begin(), errors.end());
    // Nearest rank: 20 errors give rank 19, errors[18]; 9 errors give ceil(8.55) = 9, the largest.
    const size_t rank = static_cast<size_t>(std::ceil(0.95 * static_cast<double>(errors.size())));
    stats.p95 = errors[std::max<size_t>(rank, 1) - 1];
    return stats;
}

std::string describe(const PointerStats &stats, size_t touches) {
    if (touches == 0) return "no touches";
    const std::string figures = "mean " + px(stats.mean) + ", p95 " + px(stats.p95) + ", largest " + px(stats.largest);
    // Zero largest error means worst was never set, so no place is named.
    if (stats.largest == 0) return figures;
    return figures + " at " + describe(stats.worst.touched) + " (pointer at " + describe(stats.worst.landed) + ")";
}

// appended, not "(" + std::to_string(p.x): GCC 12 at -O3 warns about that falsely (-Wrestrict)
std::string describe(const ScreenPoint &p) { return std::string("(").append(std::to_string(p.x)) + ", " + std::to_string(p.y) + ")"; }

GridMeasurement measure_grid(ServerConnection &connection, const std::vector<ScreenPoint> &points,
                             std::chrono::milliseconds limit, const std::function<void()> &tick) {
    GridMeasurement result;
    const auto stop = [&](std::string why) {
        result.error = std::move(why);
        return result;
    };
    for (const ScreenPoint &p : points) {
        // The move count before the touch is what the poll below compares with.
        auto before = connection.call(protocol::GetPointerRequest{});
        if (!before) return stop("no answer from the device");
        // no hold: the pointer lands where the finger goes down, and the grid takes no sleeps
        auto touched = connection.call(protocol::TouchRequest{uint32_t(p.x), uint32_t(p.y), 0});
        if (!touched) return stop("no answer from the device");
        // The server reports how many drivers took the touch; none means the pointer would never
        // move.
        if (!touched->drivers) return stop("no driver is listening to the panel");
        // Each point gets its own full limit.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::optional<protocol::GetPointerReply> after;
        for (;;) {
            after = connection.call(protocol::GetPointerRequest{});
            if (!after) return stop("no answer from the device");
            // Done once the pointer has moved since before the touch and the finger is up again.
            if (after->moves > before->moves && !after->down) break;
            if (std::chrono::steady_clock::now() > deadline)
                return stop("the pointer did not follow the touch at " + describe(p));
            // tick runs between polls, before the 2 ms sleep.
            if (tick) tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The pointer's position after the touch is taken as where it landed.
        result.samples.push_back({p, {static_cast<int>(after->x), static_cast<int>(after->y)}});
    }
    return result;
}

}  // namespace ce::cli::demo
