/*
 * Drives one demo run through nine steps against a device as a person would: reading the window
 * listing, clicking, pressing keys and touching targets, then checking the driver's request
 * counts. Road holds the run's shared state: the current StepLine, the step's picture path and
 * moments, the capture baseline, the loader's pid and the live view. go runs the steps of kSteps
 * in order, records a StepRecord for each into the RoadResult, and stops at the first failure,
 * keeping the device. Steps build on earlier ones: load leaves the loader open for calibrate,
 * recalibrate and unload. run_road sets up the root and device before go.
 */
#include "demo_steps.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>

#include "demo_device.h"
#include "demo_process.h"
#include "demo_progress.h"
#include "error_map.h"
#include "panel.h"

namespace ce::cli::demo {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Any window to show or go, a box to come, a target to be shown; generous for sanitizer builds.
constexpr auto kLimit = 30s;

// Window titles and program names as the device shows them; find compares titles exactly.
const std::string kLoaderTitle = "NRVTouch Driver Loader", kLoaderApp = "NrvusbLoader";
const std::string kCalibTitle = "NORVO TOUCH CALIBRAY", kQuestionTitle = "校准确认";
const std::string kSettingsTitle = "NRVTouch 设置", kSettingsApp = "NrvusbCpl";
// Control ids within the loader and settings dialogs; kLoaderCalibrate and kRangeMax share a value
// but belong to different dialogs.
constexpr uint32_t kLoad = 1000, kUnload = 1001, kLoaderCalibrate = 1004;
constexpr uint32_t kDelayEdit = 1006, kDelaySpin = 1008, kRangeMin = 1003, kRangeMax = 1004;
// Request codes whose counts driver_requests reports.
constexpr uint32_t kStartCapture = 0xF2808, kGetCapture = 0xF2804, kSetCalib = 0xF280C;
constexpr uint32_t kEnterKey = 0x0D;
constexpr uint32_t kHoldMs = 50;  // as `cedev touch` holds a finger
// The colour sampled at a target's place to tell that the calibration shows it there.
constexpr gdi::Pixel kTargetOrange = 0xFF8040;
// The largest pointer error, in pixels, allowed for a panel without flaws.
constexpr double kLargestError = 3.0;
// A flawed panel's pointer stays within this share of the screen's shorter side.
constexpr double kFlawedShare = 1.0 / 8;
// Five points on each axis make 25 touches.
constexpr int kGrid = 5;  // points on each axis of the pointer's grid
// The settings step raises the delay to this and settings-again expects to find it kept.
constexpr int kWantedDelay = 3;

struct Outcome {
    bool passed = false;
    std::string seen;
};

// pass carries what was seen; miss builds "expected X, saw Y".
Outcome pass(std::string seen) { return {true, std::move(seen)}; }
Outcome miss(const std::string &expected, const std::string &seen) {
    return {false, "expected " + expected + ", saw " + seen};
}

// Where the calibration shows its targets, in its order: top left, bottom right, bottom left, top right.
std::array<ScreenPoint, 4> calibration_targets(int w, int h) {
    // For an 800x480 screen: (200,120), (600,360), (200,360), (600,120).
    return {{{w / 4, h / 4}, {w * 3 / 4, h * 3 / 4}, {w / 4, h * 3 / 4}, {w * 3 / 4, h / 4}}};
}

// The last line of a file that a program wrote its complaints to.
std::string last_line_of(const std::filesystem::path &file) {
    // The default stands when the file is empty, holds only blank lines or cannot be opened.
    std::string line, last = "it ended at start";
    std::ifstream in(file);
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    return last;
}

std::string in_quotes(const std::string &text) { return "\"" + text + "\""; }

// The pattern holds one double conversion, such as "%.0f px".
std::string format(const char *pattern, double value) {
    char text[32];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

class Road {
public:
    // Holds references only; run_road keeps all three alive for the Road's whole life.
    Road(DemoDevice &device, const RoadOptions &options, RoadResult &result)
        : device_(device), options_(options), result_(result) {}

    void go();

    // the steps, in order
    Outcome boot();
    Outcome load();
    Outcome calibrate();
    Outcome pointer();
    Outcome settings();
    Outcome settings_again();
    Outcome recalibrate();
    Outcome unload();
    Outcome halt();

private:
    // What the screen shows now, for a step that did not see what it expected.
    std::string seen_now();
    // The same, or that the program it started has ended.
    std::string seen_now(uint32_t pid);
    // Waits for the window; gives up early when a box captioned `unless` shows instead, as a
    // person stops waiting at an error.
    std::optional<TopWindow> wait_window(const std::string &title, const std::string &unless = "");
    // True once the device answers and no visible window has the title.
    bool wait_gone(const std::string &title);
    // True once the device reports an exit code for the pid.
    bool wait_ended(uint32_t pid);
    // The control's text as the device shows it now; nullopt when the window or control is not
    // there.
    std::optional<std::string> control_text(const std::string &title, uint32_t id);
    void click(int x, int y) { device_.call(protocol::ClickRequest{uint32_t(x), uint32_t(y)}); }
    void click(const Control &c) { click(c.rect.centre_x(), c.rect.centre_y()); }
    void key(uint32_t vk) { device_.call(protocol::KeyRequest{vk, 1, 1}); }
    void touch(ScreenPoint p) { device_.call(protocol::TouchRequest{uint32_t(p.x), uint32_t(p.y), kHoldMs}); }
    // The OK box in the caption, left of the close box.
    void caption_ok(const TopWindow &w);
    // Presses a dialog's control by id; false when the dialog or the control is not there.
    bool press(const std::string &title, uint32_t id);
    // The box captioned `caption`: its texts once it shows, answered with Enter; the picture is
    // taken while it shows. nullopt when none came or it did not go.
    std::optional<std::string> answer_box(const std::string &caption);
    // The calibration's four targets, each once shown and captured for, with a picture of each when
    // asked; "" or what was missing.
    std::string touch_targets(bool pictures = false);
    // Takes the step's own picture; snapped_ tells whether it was written.
    void snap();
    // A picture within the step, labelled, beside the step's own.
    void snap_moment(const std::string &label);
    // Copies the driver's capture poll count into the result.
    void count_waits();
    // Tells once, after the step's line, why the view is missing.
    void check_view();

    DemoDevice &device_;
    const RoadOptions &options_;
    RoadResult &result_;
    // Points at go's StepLine while a step runs and is null otherwise; the wait helpers
    // dereference it, so they belong inside steps.
    StepLine *line_ = nullptr;
    std::filesystem::path picture_;
    // True once the step's picture file was written.
    bool snapped_ = false;
    std::vector<Moment> moments_;
    int captures_ = 0;  // capture starts the driver received so far
    std::optional<uint32_t> loader_pid_;
    std::optional<Child> view_;
    std::string view_trouble_;  // why the view is not there, told once the step's line is done
};

struct StepEntry {
    const char *name;
    Outcome (Road::*run)();
};
// The order here is the order of the steps, their numbers and step_names.
constexpr std::array<StepEntry, 9> kSteps = {{
    {"boot", &Road::boot},
    {"load", &Road::load},
    {"calibrate", &Road::calibrate},
    {"pointer", &Road::pointer},
    {"settings", &Road::settings},
    {"settings-again", &Road::settings_again},
    {"recalibrate", &Road::recalibrate},
    {"unload", &Road::unload},
    {"halt", &Road::halt},
}};

void Road::go() {
    const auto start = Clock::now();
    for (size_t i = 0; i < kSteps.size(); ++i) {
        StepRecord record;
        record.number = static_cast<int>(i + 1);
        record.name = kSteps[i].name;
        // With --quiet the line prints nothing.
        StepLine line(record.number, record.name, !options_.quiet);
        line_ = &line;
        // Each step starts with no picture and no moments of its own.
        snapped_ = false;
        moments_.clear();
        char number[8];
        std::snprintf(number, sizeof number, "%02d-", record.number);
        // For example out/03-calibrate.png.
        picture_ = options_.out / (number + record.name + ".png");
        const auto step_start = Clock::now();
        Outcome outcome = (this->*kSteps[i].run)();
        // a failing step's picture shows what it saw instead
        if (!snapped_ || !outcome.passed) snap();
        record.seconds = std::chrono::duration<double>(Clock::now() - step_start).count();
        record.passed = outcome.passed;
        record.seen = outcome.seen;
        // A picture goes into the record only when the shot succeeded.
        if (snapped_) record.picture = picture_;
        record.moments = std::move(moments_);
        line.finish(record.passed, record.seen, record.seconds);
        result_.steps.push_back(record);
        // After the step's line is finished, so a view message does not break into the spinner.
        check_view();
        if (!outcome.passed) {
            // halt counts the waits normally, but it will not run after a failure; the device is
            // kept to be looked at.
            count_waits();
            device_.keep();
            break;
        }
    }
    line_ = nullptr;
    result_.kept = device_.kept();
    result_.wall_seconds = std::chrono::duration<double>(Clock::now() - start).count();
}

Outcome Road::boot() {
    // Returns an error text, empty on success.
    std::string error = device_.boot(options_.screen, options_.panel);
    if (!error.empty()) return miss("a running device at " + device_.root().string(), error);
    result_.profile = device_.panel();
    result_.width = device_.width();
    result_.height = device_.height();
    // A device already running at a given root may carry another panel than the one asked for.
    if (options_.panel && device_.panel() != *options_.panel)
        return miss("panel " + *options_.panel, "panel " + device_.panel() + " on the device that was already running");
    if (options_.view) {
        std::string why;
        // The view is this same binary run as a child, writing to view.log in the root; a failure
        // to start is told after the step's line.
        auto child = Child::start({self_path().string(), "view", "--root", device_.root().string()},
                                  device_.root() / "view.log", &why);
        if (child) view_.emplace(std::move(*child));
        else view_trouble_ = why;
    }
    return pass("screen " + std::to_string(device_.width()) + "x" + std::to_string(device_.height()) + ", panel " +
                device_.panel() + ", root " + device_.root().string());
}

Outcome Road::load() {
    // Kept for unload, which checks that the loader ended.
    loader_pid_ = device_.run(kLoaderApp);
    if (!loader_pid_) return miss(kLoaderApp + " started", "no process");
    // seen_now with the pid tells when the program died instead of opening its window.
    if (!wait_window(kLoaderTitle)) return miss("window " + in_quotes(kLoaderTitle), seen_now(*loader_pid_));
    if (!press(kLoaderTitle, kLoad)) return miss("the Load button", seen_now());
    ++result_.loads;
    std::optional<std::string> box = answer_box(kLoaderApp);
    if (!box) return miss("a box captioned " + kLoaderApp, seen_now());
    // The box's texts start with its status line, so more text after it is allowed.
    if (!box->starts_with("Load driver [NRV] success!"))
        return miss(in_quotes("Load driver [NRV] success!"), in_quotes(*box));
    // The buttons come enabled after the box is answered, so the step waits for both rather than
    // checking once.
    bool loaded = wait_for(*line_, kLimit, [&] {
        auto scene = device_.scene();
        const TopWindow *loader = scene ? scene->find(kLoaderTitle) : nullptr;
        const Control *unload = loader ? loader->control(kUnload) : nullptr;
        const Control *calibrate = loader ? loader->control(kLoaderCalibrate) : nullptr;
        return unload && unload->enabled && calibrate && calibrate->enabled;
    });
    if (!loaded) return miss("Unload and Calibrate enabled after Load", seen_now());
    return pass(in_quotes(*box) + " answered OK; Unload and Calibrate enabled");
}

Outcome Road::calibrate() {
    // Baselines before the press: exactly one new calibration record must follow, and each target
    // must wait for a capture start beyond this count.
    std::optional<int> records = device_.driver_requests(kSetCalib);
    captures_ = device_.driver_requests(kStartCapture).value_or(0);
    if (!press(kLoaderTitle, kLoaderCalibrate)) return miss("the loader's Calibrate button", seen_now());
    // A box captioned with the loader's name appearing instead ends the wait early.
    if (!wait_window(kCalibTitle, kLoaderApp)) return miss("window " + in_quotes(kCalibTitle), seen_now());
    if (std::string missing = touch_targets(true); !missing.empty()) return miss("the four targets", missing);
    if (!wait_window(kQuestionTitle)) return miss("the question " + in_quotes(kQuestionTitle), seen_now());
    // The question becomes the step's picture.
    snap();
    key(kEnterKey);
    if (!wait_gone(kCalibTitle)) return miss("the calibration to end after OK", seen_now());
    std::optional<int> now = device_.driver_requests(kSetCalib);
    // A count the device did not answer reports as 0 in the difference.
    if (!records || !now || *now != *records + 1)
        return miss("one calibration record for the driver",
                    std::to_string(now.value_or(0) - records.value_or(0)) + " records");
    return pass("four targets touched, OK: the driver took the calibration");
}

Outcome Road::pointer() {
    result_.pointer.clear();
    result_.grid = kGrid;
    ServerConnection *connection = device_.connection();
    if (!connection) return miss("the pointer", "no answer from the device");
    const int w = device_.width(), h = device_.height();
    // The callback turns the spinner while the touches run.
    GridMeasurement measured = measure_grid(*connection, grid_points(w, h, kGrid), kLimit, [&] { line_->tick(); });
    result_.pointer = measured.samples;
    if (!measured.error.empty()) return miss("the pointer to follow every touch", measured.error);
    const PointerStats stats = summarize(result_.pointer);
    const std::string figures = std::to_string(result_.pointer.size()) + " touches: " +
                                describe(stats, result_.pointer.size());

    // For example out/04-pointer.png gives out/04-pointer-errors.png.
    std::filesystem::path map = picture_;
    map.replace_extension();
    map += "-errors.png";
    result_.arrow_scale = arrow_scale(result_.pointer, w, h, kGrid);
    // An error map that could not be written only drops the moment; the step goes on.
    if (write_error_map(result_.pointer, w, h, kGrid, "panel " + device_.panel() + ": " + figures, map).empty()) {
        result_.error_map = map;
        moments_.push_back({map, "error x" + std::to_string(result_.arrow_scale)});
    }

    // An exact panel's error goes with calibration; a flawed one keeps some, and only a pointer far off
    // says the calibration did not take.
    const std::optional<panel::Profile> profile = panel::find_profile(device_.panel());
    const bool flawed = profile && profile->flawed();
    // A flawed 800x480 panel allows 480 / 8 = 60 px; an exact one allows 3 px.
    const double bound = flawed ? std::min(w, h) * kFlawedShare : kLargestError;
    if (stats.largest > bound) return miss(format("every point within %.0f px", bound), figures);
    return pass(figures + (flawed ? "; within " + format("%.0f px", bound) + ", as the panel's flaws allow" : ""));
}

Outcome Road::settings() {
    std::optional<uint32_t> pid = device_.run(kSettingsApp);
    if (!pid) return miss(kSettingsApp + " started", "no process");
    if (!wait_window(kSettingsTitle, kSettingsApp)) return miss("window " + in_quotes(kSettingsTitle), seen_now(*pid));
    auto delay = control_text(kSettingsTitle, kDelayEdit);
    auto low = control_text(kSettingsTitle, kRangeMin), high = control_text(kSettingsTitle, kRangeMax);
    if (!delay || !low || !high) return miss("the delay and the range", seen_now());
    const std::string first = *delay;
    int value = 0;
    // The delay must read as a number no larger than 3, since the step only ever clicks the upper
    // arrow.
    if (std::sscanf(first.c_str(), "%d", &value) != 1 || value > kWantedDelay)
        return miss("a delay of at most " + std::to_string(kWantedDelay) + " s", in_quotes(first));
    int clicks = 0;
    // One click per unit, each waited on until the edit shows the next value: a delay of 1 takes 2
    // clicks.
    for (; value < kWantedDelay; ++value, ++clicks) {
        auto scene = device_.scene();
        const TopWindow *dialog = scene ? scene->find(kSettingsTitle) : nullptr;
        const Control *spin = dialog ? dialog->control(kDelaySpin) : nullptr;
        if (!spin) return miss("the delay's up-down", seen_now());
        // the upper arrow is the up-down's upper half
        click(spin->rect.centre_x(), spin->rect.top + (spin->rect.bottom - spin->rect.top) / 4);
        const std::string wanted = std::to_string(value + 1);
        if (!wait_for(*line_, kLimit, [&] { return control_text(kSettingsTitle, kDelayEdit) == wanted; }))
            return miss(in_quotes(wanted) + " in the delay",
                        in_quotes(control_text(kSettingsTitle, kDelayEdit).value_or("")));
    }
    // The picture shows the delay at its new value before OK.
    snap();
    auto scene = device_.scene();
    // The dialog closes through the OK box in its caption.
    if (const TopWindow *dialog = scene ? scene->find(kSettingsTitle) : nullptr) caption_ok(*dialog);
    // Both the window gone and the process ended, so settings-again starts a fresh program that
    // reads what was saved.
    if (!wait_gone(kSettingsTitle) || !wait_ended(*pid)) return miss("the settings to close on OK", seen_now());
    return pass("delay " + first + " s, range " + *low + " / " + *high + "; " + std::to_string(clicks) +
                " clicks on the upper arrow made it " + std::to_string(kWantedDelay) + ", OK");
}

Outcome Road::settings_again() {
    std::optional<uint32_t> pid = device_.run(kSettingsApp);
    if (!pid) return miss(kSettingsApp + " started", "no process");
    std::optional<TopWindow> dialog = wait_window(kSettingsTitle, kSettingsApp);
    if (!dialog) return miss("window " + in_quotes(kSettingsTitle), seen_now(*pid));
    const std::string wanted = std::to_string(kWantedDelay);
    auto delay = control_text(kSettingsTitle, kDelayEdit);
    // A missing edit gives nullopt, which never equals the wanted text.
    if (delay != wanted) return miss(in_quotes(wanted) + " in the delay", in_quotes(delay.value_or("no edit")));
    snap();
    // Clicks by the window as first seen when it showed.
    caption_ok(*dialog);
    if (!wait_gone(kSettingsTitle) || !wait_ended(*pid)) return miss("the settings to close on OK", seen_now());
    return pass("started again it shows " + wanted + " s; closed");
}

Outcome Road::recalibrate() {
    std::optional<int> records = device_.driver_requests(kSetCalib);
    captures_ = device_.driver_requests(kStartCapture).value_or(0);
    if (!press(kLoaderTitle, kLoaderCalibrate)) return miss("the loader's Calibrate button", seen_now());
    if (!wait_window(kCalibTitle, kLoaderApp)) return miss("window " + in_quotes(kCalibTitle), seen_now());
    if (std::string missing = touch_targets(); !missing.empty()) return miss("the four targets", missing);
    std::optional<TopWindow> question = wait_window(kQuestionTitle);
    // Cancel is found by its text, not by id.
    const Control *cancel = question ? question->button("Cancel") : nullptr;
    if (!cancel) return miss("the question with its Cancel button", seen_now());
    click(*cancel);
    if (!wait_gone(kQuestionTitle)) return miss("the question to go on Cancel", seen_now());
    const ScreenPoint first = calibration_targets(device_.width(), device_.height())[0];
    // After Cancel, the picture waits for the first target to come back; a timeout skips the
    // picture, and touch_targets then says what was missing.
    if (wait_for(*line_, kLimit, [&] { return device_.pixel(first.x, first.y) == kTargetOrange; })) snap();
    if (std::string missing = touch_targets(); !missing.empty())
        return miss("the four targets again after Cancel", missing);
    if (!wait_window(kQuestionTitle)) return miss("the question " + in_quotes(kQuestionTitle), seen_now());
    key(kEnterKey);
    if (!wait_gone(kCalibTitle)) return miss("the calibration to end after OK", seen_now());
    std::optional<int> now = device_.driver_requests(kSetCalib);
    // Two records are expected: the pass that was cancelled counts as well as the one answered OK.
    if (!records || !now || *now != *records + 2)
        return miss("a calibration record for each of the two passes",
                    std::to_string(now.value_or(0) - records.value_or(0)) + " records");
    return pass("Cancel brought the four targets back; the second pass answered OK");
}

Outcome Road::unload() {
    if (!press(kLoaderTitle, kUnload)) return miss("the Unload button", seen_now());
    std::optional<std::string> box = answer_box(kLoaderApp);
    if (!box) return miss("a box captioned " + kLoaderApp, seen_now());
    if (!box->starts_with("Unload driver [NRV] success!"))
        return miss(in_quotes("Unload driver [NRV] success!"), in_quotes(*box));
    auto scene = device_.scene();
    if (const TopWindow *loader = scene ? scene->find(kLoaderTitle) : nullptr) caption_ok(*loader);
    // Without a pid from load the loader cannot be seen to end, which fails the step.
    if (!wait_gone(kLoaderTitle) || !loader_pid_ || !wait_ended(*loader_pid_))
        return miss("the loader to close on OK", seen_now());
    return pass(in_quotes(*box) + " answered OK; the loader closed");
}

Outcome Road::halt() {
    // The picture and the wait count are taken while the device still runs.
    snap();
    count_waits();
    if (options_.keep) {
        device_.keep();
        return pass("kept running at " + device_.root().string() + " (--keep)");
    }
    // The view ends before the device it watches halts.
    view_.reset();
    std::string error = device_.halt();
    if (!error.empty()) return miss("the device to halt", error);
    return pass("device halted");
}

std::string Road::seen_now() {
    std::optional<Scene> scene = device_.scene();
    return scene ? scene->describe() : "no answer from the device";
}

std::string Road::seen_now(uint32_t pid) {
    // nullopt while the program runs, so a running program reports the screen instead.
    std::optional<uint32_t> code = device_.exit_code(pid);
    return code ? "the program ended with exit code " + std::to_string(*code) + " (its output is in " +
                      (device_.root() / "programs.log").string() + ")"
                : seen_now();
}

std::optional<TopWindow> Road::wait_window(const std::string &title, const std::string &unless) {
    std::optional<TopWindow> found;
    wait_for(*line_, kLimit, [&] {
        std::optional<Scene> scene = device_.scene();
        const TopWindow *w = scene ? scene->find(title) : nullptr;
        if (w) found = *w;
        // Stops at either window, but found is set only for the wanted title, so the unless case
        // returns nullopt.
        return w || (scene && !unless.empty() && scene->find(unless));
    });
    return found;
}

bool Road::wait_gone(const std::string &title) {
    return wait_for(*line_, kLimit, [&] {
        std::optional<Scene> scene = device_.scene();
        // A device that does not answer does not count as the window gone.
        return scene && !scene->find(title);
    });
}

bool Road::wait_ended(uint32_t pid) {
    return wait_for(*line_, kLimit, [&] { return device_.exit_code(pid).has_value(); });
}

std::optional<std::string> Road::control_text(const std::string &title, uint32_t id) {
    std::optional<Scene> scene = device_.scene();
    const TopWindow *w = scene ? scene->find(title) : nullptr;
    const Control *c = w ? w->control(id) : nullptr;
    if (!c) return std::nullopt;
    return c->text;
}

void Road::caption_ok(const TopWindow &w) {
    // The caption's geometry from window and client boxes: for rect (100,50)-(500,…) and client
    // (103,76), border is 3, caption 20, close box from 477, OK box 445 to 473, click at (459,
    // 63).
    const int border = w.client.left - w.rect.left;
    const int caption = w.client.top - w.rect.top - border;
    const int close_left = w.rect.right - border - caption;
    const int ok_right = close_left - 4, ok_left = ok_right - caption - 8;
    click((ok_left + ok_right) / 2, w.rect.top + border + caption / 2);
}

bool Road::press(const std::string &title, uint32_t id) {
    std::optional<Scene> scene = device_.scene();
    const TopWindow *w = scene ? scene->find(title) : nullptr;
    const Control *c = w ? w->control(id) : nullptr;
    // A disabled control counts as absent, so a greyed button is never clicked.
    if (!c || !c->enabled) return false;
    click(*c);
    return true;
}

std::optional<std::string> Road::answer_box(const std::string &caption) {
    std::optional<TopWindow> box = wait_window(caption);
    if (!box) return std::nullopt;
    // Taken while the box shows, so the step's picture is the box.
    snap();
    key(kEnterKey);
    if (!wait_gone(caption)) return std::nullopt;
    // The texts are those read when the box first showed.
    return box->texts();
}

std::string Road::touch_targets(bool pictures) {
    int shown = 0;
    for (ScreenPoint p : calibration_targets(device_.width(), device_.height())) {
        bool ready = wait_for(*line_, kLimit, [&] {
            // Both the orange pixel and a capture start beyond the baseline; an unanswered count
            // is an empty optional, which compares below any int.
            return device_.pixel(p.x, p.y) == kTargetOrange && device_.driver_requests(kStartCapture) > captures_;
        });
        if (!ready) return "no target at " + describe(p) + " both shown and captured for; " + seen_now();
        // Moving the baseline makes the next target wait for its own capture start.
        ++captures_;
        if (pictures) snap_moment("target " + std::to_string(++shown));
        touch(p);
    }
    return "";
}

void Road::snap() {
    std::error_code ec;
    // A directory that cannot be made shows up as the shot's error.
    std::filesystem::create_directories(picture_.parent_path(), ec);
    snapped_ = device_.shot(picture_).empty();
}

void Road::snap_moment(const std::string &label) {
    std::filesystem::path file = picture_;
    file.replace_extension();
    // For example out/03-calibrate-1.png, numbered in the order the moments are taken.
    file += "-" + std::to_string(moments_.size() + 1) + ".png";
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (device_.shot(file).empty()) moments_.push_back({file, label});
}

void Road::count_waits() {
    // The count stays as it was when the device does not answer.
    if (std::optional<int> polls = device_.driver_requests(kGetCapture)) result_.capture_polls = *polls;
}

void Road::check_view() {
    std::optional<int> code = view_ ? view_->ended() : std::nullopt;
    // A view that ended with a nonzero code reports the last line of its log.
    if (code && *code != 0) view_trouble_ = last_line_of(device_.root() / "view.log");
    if (view_trouble_.empty()) return;
    std::printf("cedev demo: the view is not available: %s\n", view_trouble_.c_str());
    view_trouble_.clear();
    // Told once: the text is cleared and the view dropped, so later steps stay quiet.
    view_.reset();
}

}  // namespace

bool RoadResult::passed() const {
    // A road with fewer records than steps, cut short by a failure, has not passed.
    if (steps.size() != step_names().size()) return false;
    for (const StepRecord &s : steps)
        if (!s.passed) return false;
    return true;
}

const std::vector<std::string> &step_names() {
    // Built once from kSteps, so the report's columns follow the step table.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const StepEntry &step : kSteps) all.emplace_back(step.name);
        return all;
    }();
    return names;
}

RoadResult run_road(const RoadOptions &options) {
    RoadResult result;
    // Stands until boot replaces it with the device's own panel.
    result.profile = options.panel.value_or("default");
    std::optional<std::filesystem::path> root = options.root ? options.root : DemoDevice::make_temporary_root();
    if (!root) {
        // Without a root there is no device, so a failed boot record alone tells the summary where
        // the road stopped.
        StepRecord boot;
        boot.number = 1;
        boot.name = "boot";
        boot.seen = "expected a temporary root, saw none could be made";
        result.steps.push_back(boot);
        return result;
    }
    result.root = *root;
    // Marks the root as one the demo made, for without_removed_root.
    result.temporary_root = !options.root;
    DemoDevice device(*root, !options.root);
    Road(device, options, result).go();
    return result;
}

}  // namespace ce::cli::demo
