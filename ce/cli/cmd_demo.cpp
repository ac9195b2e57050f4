// cedev demo: the three programs on a fresh device, driven as a person would, with a picture of
// every step, the pointer's error after calibration and a summary, on one panel profile or all.
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "cli.h"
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

}  // namespace

int cmd_demo(Args &args) {
    std::optional<std::string> root = args.option("--root"), panel = args.option("--panel");
    std::string screen = args.option("--screen").value_or("800x480");
    std::filesystem::path out = absolute(args.option("--out").value_or("demo-out"));
    bool view = args.flag("--view"), keep = args.flag("--keep");
    args.done();

    std::vector<std::string> profiles;
    if (panel == "all") {
        if (root) fail("--root names one device, and --panel all boots one for each profile");
        profiles = panel::profile_names();
    } else if (panel && !panel::find_profile(*panel)) {
        std::string names;
        for (const std::string &name : panel::profile_names()) names += name + ", ";
        fail("unknown --panel '" + *panel + "' (" + names + "all)");
    }
    int width = 0, height = 0;
    char tail = 0;
    if (std::sscanf(screen.c_str(), "%dx%d%c", &width, &height, &tail) != 2)
        fail("bad --screen '" + screen + "': give WIDTHxHEIGHT");

    std::vector<demo::RoadResult> runs;
    const size_t count = profiles.empty() ? 1 : profiles.size();
    for (size_t i = 0; i < count; ++i) {
        demo::RoadOptions options;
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
        std::printf("== panel %s\n", options.panel.value_or("of the device").c_str());
        runs.push_back(demo::run_road(options));
        const demo::RoadResult &run = runs.back();
        if (!run.passed() && !run.steps.empty())
            std::fprintf(stderr,
                         "cedev demo: step %s failed on panel %s; the device is kept at %s "
                         "(stop it with: cedev halt --root %s)\n",
                         run.steps.back().name.c_str(), run.profile.c_str(), run.root.c_str(), run.root.c_str());
        else if (run.kept)
            std::printf("the device is kept at %s\n", run.root.c_str());
    }

    std::printf("\n%s", demo::summary_table(runs).c_str());
    const std::filesystem::path sheet = out / "contact-sheet.png";
    std::string error = demo::write_contact_sheet(demo::sheet_rows(runs), sheet);
    if (error.empty()) error = demo::write_index(runs, out, sheet);
    if (!error.empty()) fail(error);
    std::printf("\npictures: %s and %s\n", sheet.c_str(), (out / "index.html").c_str());
    for (const demo::RoadResult &run : runs)
        if (!run.passed()) return 1;
    return 0;
}

}  // namespace ce::cli
