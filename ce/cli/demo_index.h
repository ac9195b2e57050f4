// index.html, the demo's report: what was run and how it ended, then everything it saw.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "demo_steps.h"

namespace ce::cli::demo {

// What was run, for the head of the report.
struct RunInfo {
    std::string command;  // as typed, cedev's own path shortened to "cedev"
    std::string version;
    std::string started;  // UTC, ISO 8601
    std::string screen;   // as asked for; the devices' own once they booted
    double seconds = 0;   // the whole run's wall time
};

// index.html in `out`: what was run and how it ended, the summary, the contact sheet, then each
// step's pictures at the screen's own size, all named relative to `out`. "" or why it could not be
// written.
std::string write_index(const RunInfo &info, const std::vector<RoadResult> &runs, const std::filesystem::path &out,
                        const std::filesystem::path &sheet);

}  // namespace ce::cli::demo
