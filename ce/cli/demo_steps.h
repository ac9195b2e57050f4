// The whole road of the three programs on one device, step by step, as a person would go it:
// only clicks, keys and touches on the panel go in; what the screen shows and the pointer come out.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "demo_measure.h"

namespace ce::cli::demo {

struct RoadOptions {
    std::optional<std::filesystem::path> root;  // a new temporary root when not given
    std::optional<std::string> panel;           // the device's own when not given
    std::string screen = "800x480";
    std::filesystem::path out;  // where the step pictures go
    bool keep = false;          // leave the device running and its root in place
    bool view = false;          // `cedev view` beside the road
    bool quiet = false;         // no line for each step: roads going side by side say only their end
};

// A picture taken on the way through a step, such as each calibration target as it shows.
struct Moment {
    std::filesystem::path picture;
    std::string label;
};

struct StepRecord {
    int number = 0;
    std::string name;
    bool passed = false;
    std::string seen;  // what the step saw; on failure what it expected and what it saw instead
    double seconds = 0;
    std::filesystem::path picture;  // empty when none could be taken
    std::vector<Moment> moments;    // pictures within the step, before its own
};

struct RoadResult {
    std::string profile;
    std::filesystem::path root;
    bool temporary_root = false;  // made for this road, removed at its end unless kept
    int width = 0, height = 0;    // the device's screen once it booted
    std::vector<StepRecord> steps;
    std::vector<PointerSample> pointer;  // the grid's touches after calibration
    int grid = 0;                        // its points on each axis
    std::filesystem::path error_map;     // their picture; empty when none was drawn
    int arrow_scale = 0;                 // its arrows' magnification
    double wall_seconds = 0;
    int loads = 0;          // each Load makes the loader wait 1000 ms
    int capture_polls = 0;  // each poll of the calibration worker waits 50 ms
    bool kept = false;

    bool passed() const;
    double mandated_seconds() const { return loads * 1.0 + capture_polls * 0.05; }
};

// The names of the steps, in order.
const std::vector<std::string> &step_names();

// Goes the road once; stops at the first step that does not see what it should, keeping the
// device for inspection.
RoadResult run_road(const RoadOptions &options);

}  // namespace ce::cli::demo
