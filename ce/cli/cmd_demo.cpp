// cedev demo: the three programs on a fresh device, driven as a person would, with a picture of
// every step, the pointer's error after calibration and a summary, on one panel profile or all.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/chrono.h>

#include "cli.h"
#include "demo_index.h"
#include "demo_report.h"
#include "demo_sheet.h"
#include "demo_steps.h"
#include "panel.h"

namespace ce::cli {

namespace {

// Pictures of an earlier run would pass for this one's.
void remove_old_pictures(const std::filesystem::path &dir) {
    std::error_code ec;
    // NN-step.png: two digits, a dash, lower-case letters and dashes
    auto step_picture = [](const std::string &name) {
        if (name.size() < 8 || !name.ends_with(".png") || !std::isdigit(static_cast<unsigned char>(name[0])) ||
            !std::isdigit(static_cast<unsigned char>(name[1])) || name[2] != '-')
            return false;
        return std::all_of(name.begin() + 3, name.end() - 4, [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; });
    };
    for (const auto &entry : std::filesystem::directory_iterator(dir, ec))
        if (step_picture(entry.path().filename().string())) std::filesystem::remove(entry.path(), ec);
}

std::filesystem::path absolute(const std::string &text) {
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(text, ec).lexically_normal();
    if (ec) fail("bad path " + text + ": " + ec.message());
    return path;
}

// Says how a road ended: kept devices and failed steps on stderr, as the road's own lines would.
void report_end(const demo::RoadResult &run) {
    if (!run.passed() && !run.steps.empty())
        std::fprintf(stderr,
                     "cedev demo: step %s failed on panel %s; the device is kept at %s "
                     "(stop it with: cedev halt --root %s)\n",
                     run.steps.back().name.c_str(), run.profile.c_str(), run.root.c_str(), run.root.c_str());
    else if (run.kept)
        std::printf("the device is kept at %s\n", run.root.c_str());
}

// The one line a road going beside others prints when it ends.
std::string end_line(const demo::RoadResult &run, size_t done, size_t count) {
    // the counts padded to the total's digits, so that the lines' columns stay in place
    std::string text = fmt::format("[{:>{}}/{}] panel {:<12}", done, std::to_string(count).size(), count, run.profile);
    if (run.passed()) {
        char figures[96];
        std::snprintf(figures, sizeof figures, " ok   %zu steps (%.2f s)", run.steps.size(), run.wall_seconds);
        return text + figures;
    }
    if (run.steps.empty()) return text + " FAIL before its first step";
    const demo::StepRecord &step = run.steps.back();
    return text + " FAIL at " + step.name + ": " + step.seen;
}

// Goes the roads, jobs of them at a time, each on a device of its own; the results in the order
// of options. One line as each ends (a road alone prints a line for each step).
std::vector<demo::RoadResult> run_roads(const std::vector<demo::RoadOptions> &options, unsigned jobs) {
    std::vector<demo::RoadResult> runs(options.size());
    if (jobs <= 1 || options.size() <= 1) {
        for (size_t i = 0; i < options.size(); ++i) {
            std::printf("== panel %s\n", options[i].panel.value_or("of the device").c_str());
            runs[i] = demo::run_road(options[i]);
            report_end(runs[i]);
        }
        return runs;
    }
    std::printf("== %zu panels, %u at a time\n", options.size(), jobs);
    std::fflush(stdout);
    std::atomic<size_t> next{0};
    std::mutex printing;
    size_t done = 0;
    auto worker = [&] {
        for (size_t i; (i = next++) < options.size();) {
            demo::RoadOptions quiet = options[i];
            quiet.quiet = true;
            demo::RoadResult run = demo::run_road(quiet);
            std::lock_guard lock(printing);
            std::printf("%s\n", end_line(run, ++done, options.size()).c_str());
            report_end(run);
            std::fflush(stdout);
            runs[i] = std::move(run);
        }
    };
    std::vector<std::jthread> workers;
    for (unsigned j = 0; j < std::min<size_t>(jobs, options.size()); ++j) workers.emplace_back(worker);
    workers.clear();  // joins them
    return runs;
}

unsigned parse_jobs(const std::optional<std::string> &text) {
    if (!text) return std::max(1u, std::thread::hardware_concurrency());
    unsigned jobs = 0;
    char tail = 0;
    if (std::sscanf(text->c_str(), "%u%c", &jobs, &tail) != 1 || jobs < 1 || jobs > 64)
        usage_error("bad --jobs '" + *text + "': give a number from 1 to 64", "demo");
    return jobs;
}

// A word as a shell reads it back: quoted when it holds anything but plain characters.
std::string shell_word(const std::string &word) {
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) ||
               std::string_view("-_./=:,+@%").find(c) != std::string_view::npos;
    });
    if (plain) return word;
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? "'\\''" : std::string(1, c);
    return quoted + "'";
}

// The command line this process was started with, global options included; cedev's own path,
// which says nothing to a reader of the report, as "cedev".
std::string typed_command() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all{std::istreambuf_iterator<char>(in), {}};
    std::string command = "cedev";
    size_t at = all.find('\0');
    while (at != std::string::npos && at + 1 < all.size()) {
        const size_t end = all.find('\0', at + 1);
        command += " " + shell_word(all.substr(at + 1, end - at - 1));
        at = end;
    }
    return command;
}

}  // namespace

int cmd_demo(Args &args) {
    std::optional<std::string> root = args.option("--root"), panel = args.option("--panel");
    std::string screen = args.option("--screen").value_or("800x480");
    std::filesystem::path out = absolute(args.option("--out").value_or("demo-out"));
    unsigned jobs = parse_jobs(args.option("--jobs"));
    bool view = args.flag("--view"), keep = args.flag("--keep");
    args.done();
    // one view at a time: the profiles go one after another beside it
    if (view) jobs = 1;

    std::vector<std::string> profiles;
    if (panel == "all") {
        if (root) usage_error("--root names one device, and --panel all boots one for each profile", "demo");
        profiles = panel::profile_names();
    } else if (panel && !panel::find_profile(*panel)) {
        std::string names;
        for (const std::string &name : panel::profile_names()) names += name + ", ";
        usage_error("unknown --panel '" + *panel + "' (" + names + "all)", "demo");
    }
    int width = 0, height = 0;
    char tail = 0;
    if (std::sscanf(screen.c_str(), "%dx%d%c", &width, &height, &tail) != 2)
        usage_error("bad --screen '" + screen + "': give WIDTHxHEIGHT", "demo");

    std::vector<demo::RoadOptions> roads;
    const size_t count = profiles.empty() ? 1 : profiles.size();
    for (size_t i = 0; i < count; ++i) {
        demo::RoadOptions &options = roads.emplace_back();
        if (root) options.root = absolute(*root);
        // a device given by --root keeps its own panel unless one is named
        if (!profiles.empty()) options.panel = profiles[i];
        else options.panel = root ? panel : panel.value_or("default");
        options.screen = screen;
        options.out = profiles.empty() ? out : out / profiles[i];
        options.keep = keep;
        options.view = view;
        std::error_code ec;
        std::filesystem::create_directories(options.out, ec);
        if (ec) fail("cannot create " + options.out.string() + ": " + ec.message());
        remove_old_pictures(options.out);
    }
    demo::RunInfo info{typed_command(), CE_VERSION,
                       fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", fmt::gmtime(std::time(nullptr))), screen};
    const auto start = std::chrono::steady_clock::now();
    const std::vector<demo::RoadResult> runs = run_roads(roads, jobs);
    info.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("\n%s", demo::summary_table(runs).c_str());
    const std::filesystem::path sheet = out / "contact-sheet.png";
    std::string error = demo::write_contact_sheet(demo::sheet_rows(runs), sheet);
    if (error.empty()) error = demo::write_index(info, runs, out, sheet);
    if (!error.empty()) fail(error);
    std::printf("\npictures: %s and %s\n", sheet.c_str(), (out / "index.html").c_str());
    for (const demo::RoadResult &run : runs)
        if (!run.passed()) return 1;
    return 0;
}

}  // namespace ce::cli
