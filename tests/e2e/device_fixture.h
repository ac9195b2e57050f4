// A device booted in a temporary root for one test, and the ways a test drives it.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "gwes/gdi/gdi.h"
#include "gwes/gdi/png.h"

namespace ce::test {

// Where the build put what the tests run. Only device_fixture.cpp is compiled with these paths, so
// that no other test's object depends on where the build folder is: ccache reuses them from a
// build of the same sources in another clone.
extern const char *const kCedevPath;        // cedev
extern const char *const kImageDir;         // the device image (manifest.txt)
extern const char *const kTestProgramsDir;  // the test programs (tests/programs)
extern const char *const kJsonSchemaDir;    // the --json schemas (docs/json)
extern const char *const kJsonSchemaCheck;  // their checker, run with python3

struct CommandResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Runs a host command with a time bound, capturing its output.
CommandResult run_command(const std::vector<std::string> &argv, const std::vector<std::string> &extra_env = {},
                          std::chrono::seconds limit = std::chrono::seconds(60));

// A program started on the host side, its stdout read line by line.
class HostProcess {
public:
    HostProcess(const std::vector<std::string> &argv, const std::vector<std::string> &extra_env);
    HostProcess(const HostProcess &) = delete;
    HostProcess &operator=(const HostProcess &) = delete;
    ~HostProcess();

    // Waits for the process to end and returns its exit code; its output is then in out().
    int wait(std::chrono::seconds limit = std::chrono::seconds(120));
    // Whether the process has ended, without waiting.
    bool exited();
    // Reads what is available now (without blocking) and returns all output so far.
    const std::string &poll_output();
    const std::string &out() const { return out_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int out_fd_ = -1;
    std::string out_;
    int exit_code_ = -1;
};

// Waits until condition() holds or the limit passes; returns whether it held.
// A condition that runs cedev costs a process and the device's answer (a few ms, many more under a
// sanitizer): the pause after each ask is twice what the ask took, so a poll takes at most a third
// of a core from the device it waits for and from the tests beside it.
template <class F> bool wait_until(F condition, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + limit;
    for (;;) {
        const auto asked = steady_clock::now();
        if (condition()) return true;
        const auto answered = steady_clock::now();
        if (answered > deadline) return false;
        const steady_clock::duration pause = std::max<steady_clock::duration>(5ms, 2 * (answered - asked));
        std::this_thread::sleep_for(std::min<steady_clock::duration>(pause, deadline - answered + 1ms));
    }
}

class Device {
public:
    // A fresh root; booted unless boot is false.
    explicit Device(bool boot = true);
    Device(const Device &) = delete;
    Device &operator=(const Device &) = delete;
    ~Device();

    const std::filesystem::path &root() const { return root_; }
    // cedev with --root of this device: boot and demo started on their own, any other command in a
    // child of the test process's `cedev session` (started on its own when the session is busy).
    CommandResult cedev(std::vector<std::string> args) const;
    // cedev ARGS --json, parsed: the whole document, {"version": 1, ...}; null when it wrote no JSON
    // (a failed command).
    nlohmann::json json(std::vector<std::string> args) const;
    // The lists of the documents, by value; an empty array when the command failed.
    nlohmann::json windows() const { return list({"windows"}, "windows"); }    // cedev windows
    nlohmann::json driver_log() const { return list({"log"}, "records"); }     // cedev log
    nlohmann::json processes() const { return list({"ps"}, "processes"); }     // cedev ps
    nlohmann::json devices() const { return list({"device", "list"}, "devices"); }
    // cedev reg query KEY [VALUE]: its values
    nlohmann::json reg_values(const std::string &key, const std::string &value = "") const;
    // Copies a test program (tests/programs) into \Windows of the device.
    void install(const std::string &program) const;
    // The host path of a test program, to start it from the host side.
    static std::filesystem::path program_file(const std::string &program);
    // The host file of the image's \Windows\NAME (a program or the driver), which every device
    // shares read-only, to start it from the host side.
    static std::filesystem::path image_file(const std::string &name);
    // Boots the device (cedev boot ARGS) from an image that is the build's less its file NAME, as a
    // device whose ROM lacks it; the image's manifest is written in the root's test-image/.
    CommandResult boot_without(const std::string &name, std::vector<std::string> args = {}) const;
    std::vector<std::string> env() const { return {"CE_ROOT=" + root_.string()}; }
    std::string log() const;
    // The screen as `cedev shot` saves it.
    gdi::Surface shot() const;

private:
    nlohmann::json list(std::vector<std::string> args, const std::string &field) const;

    std::filesystem::path root_;
};

// text split at its line ends, a last line without one included.
std::vector<std::string> lines_of(const std::string &text);

// A host file's bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path &file);

// Whether the registry on disk names this (ASCII) text: its hive, or its journal, which holds names
// as UTF-16.
bool on_disk(const Device &device, std::string_view text);

// The pid of the device's server, from its root's server.lock; 0 when there is none.
pid_t server_pid(const Device &device);

// Activates the touch driver with the drvclient test program, as the loader would.
void activate_driver(const Device &device);

// A process's resident memory (VmRSS) in KiB; -1 when it cannot be read.
long resident_kib(pid_t pid);

// How many times needle stands in text, overlaps included.
size_t count_of(const std::string &text, const std::string &needle);

// The top-level window with the title in a `cedev windows --json` listing; nullptr when none.
const nlohmann::json *find_window(const nlohmann::json &windows, const std::string &title);

// The first control, of any top-level window in a `cedev windows --json` listing, whose field has the
// value; nullptr when none.
const nlohmann::json *find_child(const nlohmann::json &windows, const std::string &field, const nlohmann::json &value);

// The listing as it is for a top-level window: class, text, rect, visible, enabled, topmost, foreground.
bool window_matches(const nlohmann::json *window, const nlohmann::json &fields);

// Waits until the top-level window with the title is the foreground window, the one keys go to.
bool wait_foreground(const Device &device, const std::string &title);

// A rectangle as --json writes it: {"left", "top", "right", "bottom"}.
nlohmann::json rect_json(int left, int top, int right, int bottom);

// A handle or control code as --json writes it: "0x000f2808".
std::string hex32(unsigned value);

// The number of a "0x..." string of --json; 0 for anything else (null, a number).
unsigned hex32_value(const nlohmann::json &text);

// The driver's IOControl requests with the control code.
int driver_requests(const Device &device, unsigned code);

// Touches the calibration program's four targets on an 800x480 screen in its order, each once it is
// shown and the driver is capturing for it, as a person aiming at it would. passes: the passes
// before this one. Empty when all four were touched, else what was not seen.
std::string touch_calibration_targets(const Device &device, int passes);

// A dialog program started as a person would with `cedev run PROGRAM`, driven by clicks and keys and
// read through `cedev windows --json`. Its message boxes carry the program's name as caption.
class DialogRun {
public:
    DialogRun(const Device &device, const std::string &program, const std::string &title);
    // The dialog of a program started otherwise: driven and read, its process not owned.
    enum Attach { attach };
    DialogRun(const Device &device, const std::string &program, const std::string &title, Attach);

    struct Control {
        std::string text;
        bool enabled = false;
        int x = 0, y = 0;  // its centre on the screen
    };
    // A control of the dialog by id; nullopt (and a test failure) when there is none.
    std::optional<Control> control(int id) const;
    void press(int id) const;  // a click on a control's centre
    void ok() const;           // the caption's OK button
    void key(const std::string &name) const;
    // The box the last step brought up: its texts joined by " | ", then answered with Enter once
    // before() has looked at the screen behind it.
    std::string box(const std::function<void()> &before = {}) const;
    // Waits for the program's end; false when its dialog is still there after the bound.
    bool ended();
    pid_t pid() const;

private:
    const Device &device_;
    std::string program_, title_;
    std::unique_ptr<HostProcess> process_;
};

}  // namespace ce::test
