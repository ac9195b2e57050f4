#include "demo_measure.h"

#include <cmath>

namespace ce::cli::demo {

std::vector<ScreenPoint> grid_points(int width, int height) {
    std::vector<ScreenPoint> points;
    for (int row : {10, 50, 90})
        for (int column : {10, 50, 90}) points.push_back({width * column / 100, height * row / 100});
    return points;
}

double PointerSample::error() const { return std::hypot(landed.x - touched.x, landed.y - touched.y); }

PointerStats summarize(const std::vector<PointerSample> &samples) {
    PointerStats stats;
    for (const PointerSample &s : samples) {
        stats.mean += s.error() / static_cast<double>(samples.size());
        if (s.error() < stats.largest) continue;
        stats.largest = s.error();
        stats.worst = s;
    }
    return stats;
}

// appended, not "(" + std::to_string(p.x): GCC 12 at -O3 warns about that falsely (-Wrestrict)
std::string describe(const ScreenPoint &p) { return std::string("(").append(std::to_string(p.x)) + ", " + std::to_string(p.y) + ")"; }

}  // namespace ce::cli::demo
