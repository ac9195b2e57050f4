// What the demo leaves behind: the summary table on stdout, the contact sheet and index.html.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "demo_sheet.h"
#include "demo_steps.h"

namespace ce::cli::demo {

// Every step's result and time for each profile, then one row for each profile: its verdict,
// the pointer's mean and largest error, the wall time beside the waits the programs mandate.
std::string summary_table(const std::vector<RoadResult> &runs);

// One sheet row for each profile, one tile for each step that ran.
std::vector<SheetRow> sheet_rows(const std::vector<RoadResult> &runs);

// index.html in `out`: the summary, the contact sheet, then each step's picture in order.
// "" or why it could not be written.
std::string write_index(const std::vector<RoadResult> &runs, const std::filesystem::path &out,
                        const std::filesystem::path &sheet);

}  // namespace ce::cli::demo
