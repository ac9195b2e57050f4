// Where the pointer lands against where the finger touched, after calibration.
#pragma once

#include <string>
#include <vector>

namespace ce::cli::demo {

struct ScreenPoint {
    int x = 0, y = 0;
};

// Nine points over a width x height screen: 10%, 50% and 90% of each axis, row by row.
std::vector<ScreenPoint> grid_points(int width, int height);

struct PointerSample {
    ScreenPoint touched;
    ScreenPoint landed;
    double error() const;  // the distance between them, in pixels
};

struct PointerStats {
    double mean = 0;
    double largest = 0;
    PointerSample worst;
};

// Zeros for no samples.
PointerStats summarize(const std::vector<PointerSample> &samples);

// "(x, y)"
std::string describe(const ScreenPoint &p);

}  // namespace ce::cli::demo
