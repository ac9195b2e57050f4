// cedev accuracy: how far the pointer lands from the finger over a grid of touches, on a device whose
// panel is already calibrated; the figures, and on request the picture of every point's error.
#include <cmath>
#include <cstdio>

#include "cli.h"
#include "demo_measure.h"
#include "error_map.h"
#include "json.h"
#include "server/device_config.h"

namespace ce::cli {

namespace {

using namespace std::chrono_literals;

constexpr int kLargestGrid = 20;
// for each touch's report; generous for sanitizer builds
constexpr auto kLimit = 30s;

Json point_of(const demo::ScreenPoint &p) { return point_json(p.x, p.y); }

// errors in pixels to a thousandth, as the figures are printed
double rounded(double value) { return std::round(value * 1000) / 1000; }

// The figures and every touch; "worst" is null when no touch is off (every error 0) or none was made.
Json accuracy_json(int grid, const std::vector<demo::PointerSample> &samples, const demo::PointerStats &stats) {
    Json points = Json::array();
    for (const demo::PointerSample &s : samples)
        points.push_back({{"touch", point_of(s.touched)}, {"pointer", point_of(s.landed)}, {"error", rounded(s.error())}});
    Json document = json_document();
    document["grid"] = grid;
    document["points"] = std::move(points);
    document["mean"] = rounded(stats.mean);
    document["p95"] = rounded(stats.p95);
    document["largest"] = rounded(stats.largest);
    document["worst"] = stats.largest > 0 ? Json{{"touch", point_of(stats.worst.touched)},
                                                 {"pointer", point_of(stats.worst.landed)},
                                                 {"error", rounded(stats.worst.error())}}
                                          : Json(nullptr);
    return document;
}

}  // namespace

int cmd_accuracy(Args &args) {
    std::filesystem::path root = take_root(args);
    std::optional<std::string> grid_text = args.option("--grid"), picture = args.option("--picture");
    bool json = args.flag("--json");
    args.done();
    int grid = 5;
    if (grid_text) {
        char *end = nullptr;
        long value = std::strtol(grid_text->c_str(), &end, 10);
        if (grid_text->empty() || *end || value < 1 || value > kLargestGrid)
            usage_error("bad --grid '" + *grid_text + "': 1 to " + std::to_string(kLargestGrid), "accuracy");
        grid = static_cast<int>(value);
    }
    ServerConnection &connection = connect_or_fail(root);
    server::DeviceConfig config = server::read_config(root);
    demo::GridMeasurement measured =
        demo::measure_grid(connection, demo::grid_points(config.width, config.height, grid), kLimit);
    if (!measured.error.empty()) fail(measured.error);
    const demo::PointerStats stats = demo::summarize(measured.samples);
    const std::string figures = std::to_string(measured.samples.size()) + " touches on a " + std::to_string(grid) +
                                "x" + std::to_string(grid) + " grid: " + demo::describe(stats, measured.samples.size());
    if (picture) {
        std::string error = demo::write_error_map(measured.samples, config.width, config.height, grid,
                                                  "panel " + config.panel + ": " + figures, *picture);
        if (!error.empty()) fail(error);
    }
    if (json) {
        print_json(accuracy_json(grid, measured.samples, stats));
        return 0;
    }
    for (const demo::PointerSample &s : measured.samples)
        std::printf("touch %-11s pointer %-11s %6.2f px\n", demo::describe(s.touched).c_str(),
                    demo::describe(s.landed).c_str(), s.error());
    std::printf("%s\n", figures.c_str());
    if (picture) {
        const int scale = demo::arrow_scale(measured.samples, config.width, config.height, grid);
        std::printf("picture: %s (%s)\n", picture->c_str(), demo::error_map_legend(scale).c_str());
    }
    return 0;
}

}  // namespace ce::cli
