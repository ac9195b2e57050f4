#include "demo_report.h"

#include <cstdio>
#include <fstream>

#include "error_map.h"
#include "panel.h"

namespace ce::cli::demo {

namespace {

std::string format(const char *pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string pad(std::string text, size_t width) {
    // UTF-8 continuation bytes take no column
    size_t columns = 0;
    for (unsigned char c : text) columns += (c & 0xC0) != 0x80;
    if (columns < width) text.append(width - columns, ' ');
    return text;
}

std::string verdict(const StepRecord &step) {
    return std::string(step.passed ? "ok " : "FAIL ") + format("%.2f s", step.seconds);
}

std::string numbered(const char *pattern, size_t number, const std::string &name) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, number, name.c_str());
    return text;
}

std::string step_label(const StepRecord &step) {
    return numbered("%02zu %s", static_cast<size_t>(step.number), step.name);
}

const StepRecord *step_of(const RoadResult &run, size_t index) {
    return index < run.steps.size() ? &run.steps[index] : nullptr;
}

struct ProfileFigures {
    std::string result, mean, p95, largest, where, wall, waits;
};

ProfileFigures figures(const RoadResult &run) {
    ProfileFigures f;
    f.result = run.passed() ? "pass" : "FAIL";
    if (!run.passed() && !run.steps.empty()) f.result += " at " + run.steps.back().name;
    PointerStats stats = summarize(run.pointer);
    f.mean = run.pointer.empty() ? "-" : format("%.2f px", stats.mean);
    f.p95 = run.pointer.empty() ? "-" : format("%.2f px", stats.p95);
    f.largest = run.pointer.empty() ? "-" : format("%.2f px", stats.largest);
    f.where = stats.largest == 0 ? "-" : describe(stats.worst.touched);
    f.wall = format("%.1f s", run.wall_seconds);
    f.waits = format("%.2f s", run.mandated_seconds()) + " (" + std::to_string(run.loads) + " Load x 1 s, " +
              std::to_string(run.capture_polls) + " polls x 50 ms)";
    return f;
}

std::string html_escape(const std::string &text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string description_of(const std::string &profile) {
    const std::optional<panel::Profile> found = panel::find_profile(profile);
    return found ? found->description : "the device's own panel";
}

std::string link(const std::filesystem::path &file, const std::filesystem::path &from) {
    return html_escape(file.lexically_proximate(from).generic_string());
}

}  // namespace

std::string summary_table(const std::vector<RoadResult> &runs) {
    constexpr size_t kStepColumn = 18, kProfileColumn = 12;
    std::string text = pad("step", kStepColumn);
    for (const RoadResult &run : runs) text += pad(run.profile, kProfileColumn);
    text += "\n";
    for (size_t i = 0; i < step_names().size(); ++i) {
        text += pad(numbered("%2zu %s", i + 1, step_names()[i]), kStepColumn);
        for (const RoadResult &run : runs) {
            const StepRecord *step = step_of(run, i);
            text += pad(step ? verdict(*step) : "-", kProfileColumn);
        }
        text += "\n";
    }
    // the pointer's error after calibration over the grid: mean, 95th percentile, largest and where that is
    text += "\n" + pad("profile", 12) + pad("result", 22) + pad("mean error", 11) + pad("p95 error", 11) +
            pad("max error", 11) + pad("max at", 12) + pad("wall time", 11) + "waits the programs mandate\n";
    for (const RoadResult &run : runs) {
        ProfileFigures f = figures(run);
        text += pad(run.profile, 12) + pad(f.result, 22) + pad(f.mean, 11) + pad(f.p95, 11) + pad(f.largest, 11) +
                pad(f.where, 12) + pad(f.wall, 11) + f.waits + "\n";
    }
    return text;
}

std::vector<SheetRow> sheet_rows(const std::vector<RoadResult> &runs) {
    std::vector<SheetRow> rows;
    for (const RoadResult &run : runs) {
        SheetRow &row = rows.emplace_back();
        PointerStats stats = summarize(run.pointer);
        row.label = "panel " + run.profile + (run.passed() ? ": every step passed" : ": FAILED") +
                    (run.pointer.empty() ? "" : format(", pointer error mean %.2f px", stats.mean) +
                                                    format(", p95 %.2f px", stats.p95) +
                                                    format(", largest %.2f px", stats.largest));
        for (const StepRecord &step : run.steps) {
            for (const Moment &moment : step.moments)
                row.tiles.push_back({moment.picture, step_label(step) + ": " + moment.label, "", step.passed});
            row.tiles.push_back({step.picture, step_label(step), verdict(step), step.passed});
        }
    }
    return rows;
}

std::string write_index(const std::vector<RoadResult> &runs, const std::filesystem::path &out,
                        const std::filesystem::path &sheet) {
    std::filesystem::path file = out / "index.html";
    std::ofstream html(file);
    html << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>cedev demo</title>\n"
            "<style>body{font-family:sans-serif;background:#f4f4f4;margin:2em}table{border-collapse:collapse}"
            "td,th{border:1px solid #bbb;padding:4px 8px;text-align:left}"
            ".ok{color:#070}.fail{color:#c00;font-weight:bold}"
            "figure{display:inline-block;margin:0 1em 1em 0;vertical-align:top;max-width:400px}"
            "figure img{width:400px;border:1px solid #888}</style></head><body>\n"
            "<h1>The touch tool set, step by step</h1>\n<h2>Summary</h2>\n"
            "<table><tr><th>panel profile</th><th>the panel</th><th>result</th><th>mean error</th><th>p95 error</th>"
            "<th>max error</th><th>max at</th><th>wall time</th><th>waits the programs mandate</th></tr>\n";
    for (const RoadResult &run : runs) {
        ProfileFigures f = figures(run);
        html << "<tr><td>" << html_escape(run.profile) << "</td><td>" << html_escape(description_of(run.profile))
             << "</td><td class=\"" << (run.passed() ? "ok" : "fail") << "\">" << html_escape(f.result) << "</td><td>"
             << f.mean << "</td><td>" << f.p95 << "</td><td>" << f.largest << "</td><td>" << f.where << "</td><td>"
             << f.wall << "</td><td>" << html_escape(f.waits) << "</td></tr>\n";
    }
    html << "</table>\n<h2>The pointer's error after calibration</h2>\n<p>Each panel touched on a grid after "
            "calibration: an arrow from each touch to where the pointer landed, magnified as its caption says.</p>\n";
    for (const RoadResult &run : runs) {
        if (run.error_map.empty()) continue;
        html << "<figure><a href=\"" << link(run.error_map, out) << "\"><img src=\"" << link(run.error_map, out)
             << "\" alt=\"error map of " << html_escape(run.profile) << "\"></a><figcaption><b>"
             << html_escape(run.profile) << "</b>: " << html_escape(description_of(run.profile)) << "<br>"
             << html_escape(describe(summarize(run.pointer), run.pointer.size())) << "<br>"
             << html_escape(error_map_legend(run.arrow_scale)) << "</figcaption></figure>\n";
    }
    html << "<h2>Steps</h2>\n<table><tr><th>step</th>";
    for (const RoadResult &run : runs) html << "<th>" << html_escape(run.profile) << "</th>";
    html << "</tr>\n";
    for (size_t i = 0; i < step_names().size(); ++i) {
        html << "<tr><td>" << i + 1 << " " << html_escape(step_names()[i]) << "</td>";
        for (const RoadResult &run : runs) {
            const StepRecord *step = step_of(run, i);
            html << "<td class=\"" << (step && step->passed ? "ok" : "fail") << "\">"
                 << (step ? html_escape(verdict(*step)) : "-") << "</td>";
        }
        html << "</tr>\n";
    }
    html << "</table>\n<h2>Contact sheet</h2>\n<p><a href=\"" << link(sheet, out) << "\"><img src=\""
         << link(sheet, out) << "\" alt=\"contact sheet\" style=\"max-width:100%\"></a></p>\n";
    for (const RoadResult &run : runs) {
        html << "<h2>Panel " << html_escape(run.profile) << "</h2>\n<p>device root " << html_escape(run.root.string())
             << (run.kept ? " (kept)" : "") << "</p>\n";
        for (const StepRecord &step : run.steps) {
            for (const Moment &moment : step.moments)
                html << "<figure><a href=\"" << link(moment.picture, out) << "\"><img src=\"" << link(moment.picture, out)
                     << "\" alt=\"" << html_escape(moment.label) << "\"></a><figcaption>" << html_escape(step_label(step))
                     << ": " << html_escape(moment.label) << "</figcaption></figure>\n";
            html << "<figure>";
            if (!step.picture.empty())
                html << "<a href=\"" << link(step.picture, out) << "\"><img src=\"" << link(step.picture, out)
                     << "\" alt=\"" << html_escape(step.name) << "\"></a>";
            html << "<figcaption><b>" << html_escape(step_label(step)) << "</b> <span class=\""
                 << (step.passed ? "ok" : "fail") << "\">" << html_escape(verdict(step)) << "</span><br>"
                 << html_escape(step.seen) << "</figcaption></figure>\n";
        }
    }
    html << "</body></html>\n";
    html.close();
    return html ? "" : "cannot write " + file.string();
}

}  // namespace ce::cli::demo
