/*
 * Writes index.html, the demo's report, from the run's RunInfo and one RoadResult per panel
 * profile. A Page holds references to these and concatenates the run table, the summary and step
 * tables, the error maps when there are several profiles, the contact sheet, and then one section
 * per profile with every step's pictures. Text taken from the runs goes through escape, and
 * picture files are linked relative to the output folder, so the folder can be moved as a whole.
 * write_index is the only entry point; it returns "" or why the file could not be written.
 */
#include "demo_index.h"

#include <fmt/format.h>

#include <fstream>
#include <optional>

#include "demo_report.h"
#include "error_map.h"
#include "panel.h"

namespace ce::cli::demo {

namespace {

// Embedded in the page so it needs no other file; ok and fail colour the verdicts, pictures lays
// figures out in wrapping rows, and overview narrows the error maps so several fit side by side.
constexpr const char *kStyle =
    "body{font-family:sans-serif;background:#f4f4f4;color:#111;margin:1.5em}"
    "table{border-collapse:collapse;margin-bottom:1em}"
    "td,th{border:1px solid #bbb;padding:4px 8px;text-align:left;vertical-align:top}th{background:#e6e6e6}"
    ".ok{color:#070}.fail{color:#c00;font-weight:bold}"
    "code{white-space:pre-wrap;word-break:break-all}"
    ".summary td{white-space:nowrap}.summary td:nth-child(2){white-space:normal}"
    ".pictures{display:flex;flex-wrap:wrap;gap:1em;align-items:flex-start;margin-bottom:1.5em}"
    "figure{margin:0;min-width:0;max-width:100%}"
    "figure img{display:block;max-width:100%;height:auto;border:1px solid #888}"
    ".overview figure{max-width:400px}"
    "summary h2{display:inline}";

// Replaces the five characters that are special in HTML text and quoted attributes: a<b & "c"
// becomes a&lt;b &amp; &quot;c&quot;. Applying it twice would escape the ampersands again, so each
// piece of text is escaped exactly once.
std::string escape(const std::string &text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

struct PictureSize {
    unsigned width = 0, height = 0;
};

// The size a PNG's header gives, without decoding the picture.
std::optional<PictureSize> png_size(const std::filesystem::path &file) {
    // A PNG starts with an 8-byte signature, then the IHDR chunk's 4-byte length and 4-byte type,
    // then width at byte 16 and height at byte 20, so 24 bytes are enough.
    unsigned char head[24] = {};
    std::ifstream in(file, std::ios::binary);
    // A file shorter than 24 bytes or missing gives nullopt, and the picture is then shown without
    // width and height.
    if (!in.read(reinterpret_cast<char *>(head), sizeof head)) return std::nullopt;
    if (std::string(reinterpret_cast<char *>(head) + 1, 3) != "PNG" ||
        std::string(reinterpret_cast<char *>(head) + 12, 4) != "IHDR")
        return std::nullopt;
    auto big_endian = [&](int at) {
        // Big-endian: bytes 00 00 01 E0 give 480.
        return unsigned(head[at]) << 24 | unsigned(head[at + 1]) << 16 | unsigned(head[at + 2]) << 8 | head[at + 3];
    };
    return PictureSize{big_endian(16), big_endian(20)};
}

std::string description_of(const std::string &profile) {
    const std::optional<panel::Profile> found = panel::find_profile(profile);
    // A profile the panel table does not know is described as the device's own panel.
    return found ? found->description : "the device's own panel";
}

// Step 3 named "x" gives "03 x".
std::string step_label(const StepRecord &step) { return fmt::format("{:02} {}", step.number, step.name); }

std::string verdict_html(bool passed, const std::string &text) {
    return fmt::format("<span class=\"{}\">{}</span>", passed ? "ok" : "fail", escape(text));
}

std::string step_verdict(const StepRecord &step) {
    // A step that passed in 1.234 s reads "ok 1.23 s"; a failed one reads "FAIL" with its time.
    return verdict_html(step.passed, fmt::format("{} {:.2f} s", step.passed ? "ok" : "FAIL", step.seconds));
}

// A root is shown only if it is still on disk: not temporary, or temporary but kept.
bool root_shown(const RoadResult &run) { return !run.root.empty() && (!run.temporary_root || run.kept); }

class Page {
public:
    // Only references are stored, so the arguments must outlive the Page; write_index uses it
    // within a single expression.
    Page(const RunInfo &info, const std::vector<RoadResult> &runs, const std::filesystem::path &out,
         const std::filesystem::path &sheet)
        : info_(info), runs_(runs), out_(out), sheet_(sheet) {}

    std::string html() const {
        std::string page = fmt::format(
            "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
            "<meta name=\"viewport\" content=\"width=device-width\"><title>cedev demo, {}</title>\n<style>{}</style>"
            "</head><body>\n<h1>cedev demo: the touch tool set, step by step</h1>\n",
            escape(info_.started), kStyle);
        page += run_table() + summary() + error_maps() + contact_sheet();
        for (const RoadResult &run : runs_) page += panel_section(run);
        return page + "</body></html>\n";
    }

private:
    // A file of the output folder, as the page names it.
    std::string link(const std::filesystem::path &file) const {
        // lexically_proximate works on the paths alone, without touching the disk: out/steps/a.png
        // becomes steps/a.png; generic_string gives forward slashes for the link.
        return escape(file.lexically_proximate(out_).generic_string());
    }

    // alt is escaped here, but caption is inserted as it is, so callers pass it already escaped or
    // as deliberate markup.
    std::string picture(const std::filesystem::path &file, const std::string &alt, const std::string &caption) const {
        std::string size;
        // Giving the browser the size lets it reserve each picture's space before loading it;
        // without a readable header the attributes are left out.
        if (std::optional<PictureSize> s = png_size(file))
            size = fmt::format(" width=\"{}\" height=\"{}\"", s->width, s->height);
        return fmt::format(
            "<figure><a href=\"{0}\"><img src=\"{0}\"{1} alt=\"{2}\"></a><figcaption>{3}</figcaption>"
            "</figure>\n",
            link(file), size, escape(alt), caption);
    }

    std::string screen() const {
        // The first run that booted gives the screen size; with none, the size that was asked for.
        for (const RoadResult &run : runs_)
            if (run.width > 0) return fmt::format("{}x{}", run.width, run.height);
        return info_.screen + " (asked for; no device booted)";
    }

    std::string panels() const {
        // One profile is named with its description; several become links to the panel-<profile>
        // ids that panel_section sets.
        if (runs_.size() == 1) return escape(runs_[0].profile) + ": " + escape(description_of(runs_[0].profile));
        std::string names;
        for (const RoadResult &run : runs_)
            names += fmt::format("{}<a href=\"#panel-{}\">{}</a>", names.empty() ? "" : ", ", escape(run.profile),
                                 escape(run.profile));
        return fmt::format("{} profiles: {}", runs_.size(), names);
    }

    std::string outcome() const {
        std::string failures;
        for (const RoadResult &run : runs_) {
            if (run.passed()) continue;
            failures += "<br>" + verdict_html(false, "FAILED") + " on panel " + escape(run.profile);
            // The last recorded step is named as where the run stopped, with what it saw.
            if (const StepRecord *step = run.steps.empty() ? nullptr : &run.steps.back())
                failures +=
                    " at step " + escape(step_label(*step)) + ": " + escape(without_removed_root(run, step->seen));
        }
        if (failures.empty())
            return verdict_html(true, fmt::format("passed: every step on {} panel profile{}", runs_.size(),
                                                  runs_.size() == 1 ? "" : "s"));
        // Drops the "<br>" that leads the first failure.
        return failures.substr(4);
    }

    std::string run_table() const {
        std::string roots;
        for (const RoadResult &run : runs_)
            if (root_shown(run))
                roots += fmt::format("{}{}{}{}", roots.empty() ? "" : "<br>",
                                     runs_.size() == 1 ? "" : escape(run.profile) + ": ", escape(run.root.string()),
                                     run.kept ? " (kept running)" : "");
        // Positional fields let {2}, the start time, fill both the datetime attribute and the
        // visible text.
        return fmt::format(
            "<table class=\"run\">\n<tr><th>command</th><td><code>{0}</code></td></tr>\n"
            "<tr><th>version</th><td>cedev {1}</td></tr>\n"
            "<tr><th>started</th><td><time datetime=\"{2}\">{2}</time> (UTC), {3:.1f} s in all</td></tr>\n"
            "<tr><th>screen</th><td>{4}</td></tr>\n<tr><th>panel</th><td>{5}</td></tr>\n{6}"
            "<tr><th>outcome</th><td>{7}</td></tr>\n</table>\n",
            escape(info_.command), escape(info_.version), escape(info_.started), info_.seconds, escape(screen()),
            panels(), roots.empty() ? "" : "<tr><th>device root</th><td>" + roots + "</td></tr>\n", outcome());
    }

    std::string summary() const {
        std::string html =
            "<h2>Summary</h2>\n<table class=\"summary\"><tr><th>panel profile</th><th>the "
            "panel</th><th>result</th><th>mean error</th>"
            "<th>p95 error</th><th>max error</th><th>max at</th><th>wall time</th><th>waits the programs mandate</th>"
            "</tr>\n";
        for (const RoadResult &run : runs_) {
            const PointerStats stats = summarize(run.pointer);
            // A run without pointer samples shows "-" instead of zeros that would look like a
            // perfect result.
            auto px = [&](double value) { return run.pointer.empty() ? "-" : fmt::format("{:.2f} px", value); };
            std::string result = run.passed() ? "pass" : "FAIL";
            if (!run.passed() && !run.steps.empty()) result += " at " + run.steps.back().name;
            html += fmt::format(
                "<tr><td>{}</td><td>{}</td><td>{}</td><td>{}</td><td>{}</td><td>{}</td><td>{}</td>"
                "<td>{:.1f} s</td><td>{:.2f} s ({} Load x 1 s, {} polls x 50 ms)</td></tr>\n",
                escape(run.profile), escape(description_of(run.profile)), verdict_html(run.passed(), result),
                px(stats.mean), px(stats.p95), px(stats.largest),
                stats.largest == 0 ? "-" : escape(describe(stats.worst.touched)), run.wall_seconds,
                run.mandated_seconds(), run.loads, run.capture_polls);
        }
        html += "</table>\n<h2>Steps</h2>\n<table><tr><th>step</th>";
        for (const RoadResult &run : runs_) html += "<th>" + escape(run.profile) + "</th>";
        html += "</tr>\n";
        // Rows come from step_names() and not from any run, so a run that stopped early shows "-"
        // for the steps it never reached.
        for (size_t i = 0; i < step_names().size(); ++i) {
            // Numbered from 1 to match step_label's numbers.
            html += fmt::format("<tr><td>{:02} {}</td>", i + 1, escape(step_names()[i]));
            for (const RoadResult &run : runs_)
                html += "<td>" + (i < run.steps.size() ? step_verdict(run.steps[i]) : "-") + "</td>";
            html += "</tr>\n";
        }
        return html + "</table>\n";
    }

    // One profile's map is among its steps' pictures; several are worth seeing side by side.
    std::string error_maps() const {
        if (runs_.size() < 2) return "";
        std::string html =
            "<h2>The pointer's error after calibration</h2>\n<p>Each panel touched on a grid after "
            "calibration: an arrow from each touch to where the pointer landed, magnified as its "
            "caption says. A click shows the map at full size.</p>\n<div class=\"pictures overview\">\n";
        for (const RoadResult &run : runs_)
            if (!run.error_map.empty())
                html += picture(run.error_map, "error map of " + run.profile,
                                "<b>" + escape(run.profile) + "</b>: " + escape(description_of(run.profile)) + "<br>" +
                                    escape(describe(summarize(run.pointer), run.pointer.size())) + "<br>" +
                                    escape(error_map_legend(run.arrow_scale)));
        return html + "</div>\n";
    }

    std::string contact_sheet() const {
        return fmt::format(
            "<h2>Contact sheet</h2>\n<p><a href=\"{0}\"><img src=\"{0}\" alt=\"contact sheet\" "
            "style=\"max-width:100%\"></a></p>\n",
            link(sheet_));
    }

    // The step's heading and what it saw, then its moments in order, then the picture from the
    // step's end.
    std::string step_pictures(const RoadResult &run, const StepRecord &step) const {
        std::string html =
            fmt::format("<h3>{} {}</h3>\n<p>{}</p>\n<div class=\"pictures\">\n", escape(step_label(step)),
                        step_verdict(step), escape(without_removed_root(run, step.seen)));
        for (const Moment &moment : step.moments)
            html += picture(moment.picture, step.name + ": " + moment.label, escape(moment.label));
        if (!step.picture.empty()) html += picture(step.picture, step.name, "at the step's end");
        return html + "</div>\n";
    }

    // A profile's steps with their pictures; among several profiles, folded unless it failed.
    std::string panel_section(const RoadResult &run) const {
        std::string steps;
        for (const StepRecord &step : run.steps) steps += step_pictures(run, step);
        const std::string title = fmt::format("<h2>Panel {} {}</h2>", escape(run.profile),
                                              verdict_html(run.passed(), run.passed() ? "passed" : "FAILED"));
        const std::string about = "<p>" + escape(description_of(run.profile)) + "</p>\n";
        // With one profile the section is always open, with the same id the links would use.
        if (runs_.size() == 1)
            return "<section id=\"panel-" + escape(run.profile) + "\">" + title + about + steps + "</section>\n";
        // The open attribute unfolds a failed profile, so its pictures show without a click.
        return fmt::format("<details id=\"panel-{}\"{}><summary>{}</summary>\n{}{}</details>\n", escape(run.profile),
                           run.passed() ? "" : " open", title, about, steps);
    }

    // References, matching the constructor's parameters; copying Page copies no results.
    const RunInfo &info_;
    const std::vector<RoadResult> &runs_;
    const std::filesystem::path &out_, &sheet_;
};

}  // namespace

std::string write_index(const RunInfo &info, const std::vector<RoadResult> &runs, const std::filesystem::path &out,
                        const std::filesystem::path &sheet) {
    const std::filesystem::path file = out / "index.html";
    std::ofstream html(file);
    // The whole page is built in memory and written in one go.
    html << Page(info, runs, out, sheet).html();
    html.close();
    // The stream is checked after close, so failing to open, write or flush the file all give the
    // message.
    return html ? "" : "cannot write " + file.string();
}

}  // namespace ce::cli::demo
