// What the demo leaves behind: the summary table on stdout and the contact sheet's rows.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "demo_sheet.h"
#include "demo_steps.h"

namespace ce::cli::demo {

// The text summary, within 100 columns for every profile at once: each profile's time for every
// step, then its verdict, the pointer's error after calibration, its wall time and the waits the
// programs mandate.
std::string summary_table(const std::vector<RoadResult> &runs);

// One sheet row for each profile, one tile for each picture the steps took.
std::vector<SheetRow> sheet_rows(const std::vector<RoadResult> &runs);

// A text for the report: a temporary root that the demo removed is no place to send a reader.
std::string without_removed_root(const RoadResult &run, const std::string &text);

}  // namespace ce::cli::demo
