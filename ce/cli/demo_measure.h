// Where the pointer lands against where the finger touched, after calibration: the grid of touches,
// its figures, shared by `cedev accuracy` and the demo.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace ce {
class ServerConnection;
}

namespace ce::cli::demo {

struct ScreenPoint {
    int x = 0, y = 0;
};

// n x n points over a width x height screen, from 5% to 95% of each axis, row by row; the centre
// alone for n = 1.
std::vector<ScreenPoint> grid_points(int width, int height, int n);

struct PointerSample {
    ScreenPoint touched;
    ScreenPoint landed;
    double error() const;  // the distance between them, in pixels
};

struct PointerStats {
    double mean = 0;
    double p95 = 0;  // the nearest-rank 95th percentile: 95% of the points are no farther off
    double largest = 0;
    PointerSample worst;  // the first with the largest error; none when no point is off
};

// Zeros for no samples.
PointerStats summarize(const std::vector<PointerSample> &samples);

// "mean 0.40 px, p95 1.00 px, largest 1.41 px at (40, 24) (pointer at (41, 25))", without the place
// when no point is off; "no touches" for none.
std::string describe(const PointerStats &stats, size_t touches);

// "(x, y)"
std::string describe(const ScreenPoint &p);

struct GridMeasurement {
    std::vector<PointerSample> samples;  // one for each point touched, in order
    std::string error;                   // "" or why the measurement stopped
};

// Touches each point, the finger lifted at once, and reads where the pointer landed, waiting for the
// driver's report for at most `limit` each; `tick` runs between polls. A touch goes to whatever window
// is under it, as a finger's would.
GridMeasurement measure_grid(ServerConnection &connection, const std::vector<ScreenPoint> &points,
                             std::chrono::milliseconds limit, const std::function<void()> &tick = {});

}  // namespace ce::cli::demo
