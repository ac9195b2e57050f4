/*
 * Turns the demo's results for each profile into the summary printed at the end and into the rows
 * the contact sheet draws. The summary is two tables: step_times gives each profile's time for
 * every step, then summary_table adds the verdict, the pointer error figures from summarize, the
 * wall time and the mandated waits. Every cell goes through cell for padding and every row through
 * trimmed, so columns line up without trailing spaces. sheet_rows puts each step's in-between
 * pictures before its own. without_removed_root rewrites a path that no longer exists once a
 * temporary root was deleted.
 */
#include "demo_report.h"

#include <fmt/format.h>

#include <algorithm>

namespace ce::cli::demo {

namespace {

// The widest time cell, so that a column under a short step name still fits its time.
constexpr size_t kStepTimeWidth = 7;  // "123.4 s"

// Padded to `width` columns as a terminal shows them: {fmt} counts a CJK character as two.
std::string cell(const std::string &text, size_t width) { return fmt::format("{:<{}}", text, width); }

// Drops the padding the last cell left and ends the row. On an all-space line find_last_not_of
// gives npos, and npos + 1 wraps to 0, so such a line becomes a bare newline.
std::string trimmed(std::string line) {
    line.erase(line.find_last_not_of(' ') + 1);
    return line + "\n";
}

// Zero-padded to two digits, like the picture files: step 3 "calibrate" gives "03 calibrate".
std::string step_label(const StepRecord &step) { return fmt::format("{:02} {}", step.number, step.name); }

// For example "ok 4.10 s" or "FAIL 30.02 s".
std::string verdict(const StepRecord &step) {
    return fmt::format("{} {:.2f} s", step.passed ? "ok" : "FAIL", step.seconds);
}

// Null past the last record: a road that stopped at a failure has fewer records than step_names,
// and its later columns show "-".
const StepRecord *step_of(const RoadResult &run, size_t index) {
    return index < run.steps.size() ? &run.steps[index] : nullptr;
}

// The longest profile name and two spaces.
size_t profile_column(const std::vector<RoadResult> &runs) {
    // The header word itself sets the least width.
    size_t width = 7;  // "profile"
    for (const RoadResult &run : runs) width = std::max(width, run.profile.size());
    return width + 2;
}

// A row for each profile, a column for each step: its time, FAIL, or "-" when it did not run.
std::string step_times(const std::vector<RoadResult> &runs) {
    // Each step column is the longer of its name and kStepTimeWidth, plus one space: "calibrate"
    // (9) gives 10 and "boot" (4) gives 8.
    const size_t profile_width = profile_column(runs);
    std::vector<size_t> widths;
    std::string head = cell("profile", profile_width);
    for (const std::string &name : step_names()) {
        widths.push_back(std::max(name.size(), kStepTimeWidth) + 1);
        head += cell(name, widths.back());
    }
    std::string text = trimmed(head);
    for (const RoadResult &run : runs) {
        std::string row = cell(run.profile, profile_width);
        for (size_t i = 0; i < widths.size(); ++i) {
            const StepRecord *step = step_of(run, i);
            // A step that never ran prints "-", a failed one "FAIL", a passed one its time to a
            // tenth, such as "4.1 s".
            row += cell(!step ? "-" : step->passed ? fmt::format("{:.1f} s", step->seconds) : "FAIL", widths[i]);
        }
        text += trimmed(row);
    }
    return text;
}

// A profile whose pointer step measured nothing shows "-" rather than zeros.
std::string pixels(bool measured, double value) { return measured ? fmt::format("{:.2f} px", value) : "-"; }

}  // namespace

// The step table comes first, then a blank line, then one row per profile under a fixed header
// whose columns widen only for the profile names.
std::string summary_table(const std::vector<RoadResult> &runs) {
    const size_t profile_width = profile_column(runs);
    std::string text = step_times(runs) + "\n";
    text += trimmed(cell("profile", profile_width) + cell("result", 24) + cell("mean err", 10) + cell("p95 err", 10) +
                    cell("max err", 10) + cell("max at", 12) + cell("wall", 9) + "waits");
    for (const RoadResult &run : runs) {
        const PointerStats stats = summarize(run.pointer);
        // Taken from the samples themselves, since summarize of an empty list still yields
        // figures.
        const bool measured = !run.pointer.empty();
        std::string result = run.passed() ? "pass" : "FAIL";
        // The last record is the step that failed, because the road stops right after a failing
        // step.
        if (!run.passed() && !run.steps.empty()) result += " at " + run.steps.back().name;
        text += trimmed(cell(run.profile, profile_width) + cell(result, 24) + cell(pixels(measured, stats.mean), 10) +
                        cell(pixels(measured, stats.p95), 10) + cell(pixels(measured, stats.largest), 10) +
                        cell(stats.largest == 0 ? "-" : describe(stats.worst.touched), 12) +
                        cell(fmt::format("{:.1f} s", run.wall_seconds), 9) +
                        fmt::format("{:.2f} s", run.mandated_seconds()));
    }
    // Two footnotes explain the err and waits columns to the reader.
    return text +
           "err: from each touch of the grid after calibration to where the pointer landed\n"
           "waits: what the programs make one wait, 1 s after each Load and 50 ms for each calibration poll\n";
}

std::vector<SheetRow> sheet_rows(const std::vector<RoadResult> &runs) {
    std::vector<SheetRow> rows;
    for (const RoadResult &run : runs) {
        // The row is added first and filled in place through the returned reference.
        SheetRow &row = rows.emplace_back();
        PointerStats stats = summarize(run.pointer);
        // The pointer figures join the label only when the pointer was measured.
        row.label =
            "panel " + run.profile + (run.passed() ? ": every step passed" : ": FAILED") +
            (run.pointer.empty() ? ""
                                 : fmt::format(", pointer error mean {:.2f} px, p95 {:.2f} px, largest {:.2f} px",
                                               stats.mean, stats.p95, stats.largest));
        // A step's moments, such as the calibration targets or the error map, come before its own
        // closing picture, and carry its label with their own but no verdict.
        for (const StepRecord &step : run.steps) {
            for (const Moment &moment : step.moments)
                row.tiles.push_back({moment.picture, step_label(step) + ": " + moment.label, "", step.passed});
            row.tiles.push_back({step.picture, step_label(step), verdict(step), step.passed});
        }
    }
    return rows;
}

// Only a temporary root that was not kept is gone; a given or kept root stays as the real path.
std::string without_removed_root(const RoadResult &run, const std::string &text) {
    if (!run.temporary_root || run.kept || run.root.empty()) return text;
    const std::string root = run.root.string(), stand_in = "(temporary, removed at the end)";
    std::string out = text;
    for (size_t at = out.find(root); at != std::string::npos; at = out.find(root, at + stand_in.size()))
        out.replace(at, root.size(), stand_in);
    return out;
}

}  // namespace ce::cli::demo
