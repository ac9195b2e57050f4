// Every failure the three programs handle, driven on a booted device with `cedev fault` or the
// device's files and registry, and checked for what the user sees, whether the program ends or goes
// on, and what the registry and the driver hold afterwards.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

#include "device_fixture.h"

namespace ce::test {
namespace {

const std::string kLoaderKey = "HKLM\\Drivers\\HID\\LoadClients\\Default\\Default\\Default\\nrvusb";
const std::string kSettingsKey = "HKLM\\Drivers\\HID\\LoadClients\\58066_1\\Default\\Default\\nrvusb";
const std::string kOtherCalib = "0x0001,0x0002,0x0003,0x0004,0x0000,0x0000,0x0000";

struct Program {
    std::string name, title;
};
const Program kCalib{"NrvusbCalib", "NORVO TOUCH CALIBRAY"};
const Program kLoader{"NrvusbLoader", "NRVTouch Driver Loader"};
const Program kSettings{"NrvusbCpl", "NRVTouch 设置"};

struct Row {
    std::string what;
    Program program;
    std::string driver;   // before the program: "none", "key" (the loader's key written) or "loaded"
    std::string prepare;  // the device before the program: "fault NAME", "calib missing", "calib locked",
                          // "calib not a program", "settings key", "loader calib" (another Calib), ";"-separated
    std::string steps;    // what the person does once the program shows: "press ID", "ok", "answer" or
                          // "escape" (Enter or Escape on the box up now, its texts noted), "nobox" (none
                          // comes), "look ID" (a control's text noted),
                          // "fault NAME", "clear NAME", ";"-separated
    std::string seen;     // the boxes' texts and the controls looked at, " / " between them
    bool ends;            // the program ended by itself after the steps
    std::string after;    // the loader's key, the driver and what was started, as summarised below
};

void drvclient(const Device &device, const std::string &steps) {
    CommandResult r = run_command({Device::program_file("drvclient").string(), steps}, device.env());
    ASSERT_EQ(r.exit_code, 0) << steps << ": " << r.out << r.err;
}

std::vector<std::string> split(const std::string &text, char by) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, by);) {
        part = std::regex_replace(part, std::regex("^ +| +$"), "");
        if (!part.empty()) out.push_back(part);
    }
    return out;
}

// "key: absent" or the Calib and how many values; "NRV1: absent" or its opens; whether a
// calibration program ran.
std::string summary(const Device &device) {
    std::string out = "key: ";
    CommandResult key = device.cedev({"reg", "query", kLoaderKey, "--json"});
    std::smatch m;
    if (key.exit_code != 0) {
        out += "absent";
    } else {
        size_t values = nlohmann::json::parse(key.out)["values"].size();
        CommandResult calib = device.cedev({"reg", "query", kLoaderKey, "Calib"});
        std::regex text("(0x[0-9A-F]{4},){6}0x[0-9A-F]{4}");
        out += std::to_string(values) + " values, Calib " +
               (std::regex_search(calib.out, m, text) ? (m[0] == kOtherCalib ? "other" : "default") : "absent");
    }
    const nlohmann::json devices = device.devices();
    out += "; NRV1: ";
    out += devices.empty() ? "absent" : "opens " + devices[0]["opens"].dump();
    out += device.cedev({"ps"}).out.find("NrvusbCalib") == std::string::npos ? "; no calibration" : "; calibration ran";
    size_t requests = 0;
    for (const nlohmann::json &record : device.driver_log()) requests += record["entry"] == "IOControl";
    return out + "; " + std::to_string(requests) + " requests";
}

// The texts of the top window, a box above the program's window.
std::string box_texts(const Device &device) {
    const nlohmann::json windows = device.windows();
    std::string texts;
    if (!windows.is_array() || windows.empty()) return texts;
    for (const nlohmann::json &c : windows[0]["children"]) {
        if (c["class"] != "STATIC" && c["class"] != "BUTTON") continue;
        const std::string quoted = c["text"].dump();  // as JSON writes it: "\n" for a line break
        texts += (texts.empty() ? "" : " | ") + quoted.substr(1, quoted.size() - 2);
    }
    return texts;
}

class ProgramRun {
public:
    ProgramRun(const Device &device, const Row &row)
        : device_(device), row_(row), process_({kCedevPath, "run", "--wait", row.program.name}, device.env()) {}

    // The program's window, a box of it, or its end, whichever comes first.
    bool started() {
        return wait_until([&] {
            const nlohmann::json windows = device_.windows();
            return (windows.is_array() && !windows.empty()) || ended_now();
        });
    }

    void step(const std::string &step) {
        std::string verb = step.substr(0, step.find(' ')), arg = step.substr(step.find(' ') + 1);
        // the program's window is listed as soon as it exists; its controls are there to look at and
        // press once it is in front (under the thread sanitizer, or on a busy machine, that can take a while)
        if (verb == "press" || verb == "look" || verb == "ok") wait_foreground(device_, row_.program.title);
        if (verb == "press") dialog().press(std::stoi(arg));
        if (verb == "ok") dialog().ok();
        if (verb == "fault" || verb == "clear") device_.cedev({"fault", verb == "fault" ? "set" : "clear", arg});
        if (verb == "look") note(dialog().control(std::stoi(arg)) ? dialog().control(std::stoi(arg))->text : "?");
        if (verb == "answer") answer("ENTER");
        if (verb == "escape") answer("ESC");
        if (verb == "nobox") no_box();
    }

    // A box that would come from the last step comes at once; a second without one shows it will not.
    void no_box() {
        bool shown = device_.cedev({"wait", "--window", caption(), "--timeout", "1"}).exit_code == 0;
        note(shown ? "a box: " + box_texts(device_) : "no box");
    }

    // A key on the box that is up (its caption is the program's name, or "Error" for the calibration
    // program's start-up error), its texts noted; "no box" when none comes.
    void answer(const std::string &key) {
        if (device_.cedev({"wait", "--window", caption()}).exit_code != 0) {
            note("no box");
            return;
        }
        wait_foreground(device_, caption());
        note(box_texts(device_));
        device_.cedev({"key", key});
        device_.cedev({"wait", "--gone", caption()});
    }

    std::string caption() const { return row_.program.name == kCalib.name ? "Error" : row_.program.name; }

    // Ended by itself: the process is gone without being asked to.
    bool ended() {
        if (!row_.ends) return ended_now();
        return wait_until([&] { return ended_now(); }, std::chrono::seconds(10));
    }

    // Ends a program that went on, as a person closes it.
    void close() {
        device_.cedev({"key", "ESC"});
        process_.wait(std::chrono::seconds(30));
    }

    const std::string &seen() const { return seen_; }

private:
    DialogRun &dialog() {
        if (!dialog_) dialog_ = std::make_unique<DialogRun>(device_, row_.program.name, row_.program.title, DialogRun::attach);
        return *dialog_;
    }
    void note(const std::string &text) { seen_ += (seen_.empty() ? "" : " / ") + text; }
    bool ended_now() { return process_.exited(); }

    const Device &device_;
    const Row &row_;
    HostProcess process_;
    std::unique_ptr<DialogRun> dialog_;
    std::string seen_;
};

// The device of a row: booted from an image without the calibration program when the row wants it
// missing (a file of the image cannot be removed from the device, as a ROM's cannot).
void boot(const Device &device, const Row &row) {
    const std::vector<std::string> steps = split(row.prepare, ';');
    bool missing = std::find(steps.begin(), steps.end(), "calib missing") != steps.end();
    CommandResult booted = missing ? device.boot_without("NrvusbCalib.exe") : device.cedev({"boot"});
    ASSERT_EQ(booted.exit_code, 0) << booted.err;
}

void prepare(const Device &device, const Row &row, std::unique_ptr<HostProcess> &holder) {
    if (row.driver != "none") drvclient(device, row.driver == "key" ? "key" : "key activate");
    std::filesystem::path calib = device.root() / "fs" / "Windows" / "NrvusbCalib.exe";
    for (const std::string &p : split(row.prepare, ';')) {
        if (p.starts_with("fault ")) device.cedev({"fault", "set", p.substr(6)});
        // the user's file of that name comes before the image's
        if (p == "calib not a program") std::ofstream(calib) << "not a program\n";
        if (p == "loader calib") device.cedev({"reg", "set", kLoaderKey, "Calib", "REG_SZ", kOtherCalib});
        if (p == "settings key") device.cedev({"reg", "set", kSettingsKey, "Other", "REG_DWORD", "1"});
        if (p == "calib locked") {
            holder = std::make_unique<HostProcess>(
                std::vector<std::string>{Device::program_file("fileholder").string(), "hold", "\\Windows\\NrvusbCalib.exe",
                                         "r", "0"},
                device.env());
            ASSERT_TRUE(wait_until([&] { return holder->poll_output().find("held 1") != std::string::npos; }));
        }
    }
}

const std::string kLoaded = "key: 7 values, Calib default; NRV1: opens 0; no calibration; 0 requests";
const std::string kMissing = "Execute image file NRVSCalib.exe not exist! | OK";
// Each row is a case of its own, so that rows run side by side on devices of their own.
const Row kRows[] = {
    // the calibration program
    {"calibration: no driver, answered with Enter", kCalib, "none", "", "answer",
     "OK | Cancel | No detected the driver,\\ninstall the driver firt.", true,
     "key: absent; NRV1: absent; calibration ran; 0 requests"},
    {"calibration: no driver, answered with Escape", kCalib, "none", "", "escape",
     "OK | Cancel | No detected the driver,\\ninstall the driver firt.", true,
     "key: absent; NRV1: absent; calibration ran; 0 requests"},
    {"calibration: its window cannot be created", kCalib, "loaded", "fault window.create", "", "", true,
     "key: 7 values, Calib default; NRV1: opens 0; calibration ran; 0 requests"},
    {"calibration: its event cannot be created", kCalib, "loaded", "fault event.create", "", "", true,
     "key: 7 values, Calib default; NRV1: opens 0; calibration ran; 0 requests"},
    {"calibration: its worker cannot be started", kCalib, "loaded", "fault thread.create", "", "", true,
     "key: 7 values, Calib default; NRV1: opens 0; calibration ran; 0 requests"},
    {"calibration: its back buffer cannot be made", kCalib, "loaded", "fault gdi.surface", "", "", true,
     "key: 7 values, Calib default; NRV1: opens 0; calibration ran; 0 requests"},
    // the loader
    {"loader: the key cannot be created", kLoader, "none", "fault registry.create", "press 1000; answer",
     "Create registry key[Drivers\\\\HID\\\\LoadClients\\\\Default\\\\Default\\\\Default\\\\nrvusb] failed! | OK", false,
     "key: absent; NRV1: absent; no calibration; 0 requests"},
    {"loader: the values cannot be written, the Load goes on", kLoader, "key", "loader calib; fault registry.set",
     "press 1000; answer", "Load driver [NRV] success! | OK", false,
     "key: 7 values, Calib other; NRV1: opens 1; no calibration; 0 requests"},
    {"loader: the activation fails", kLoader, "none", "fault device.activate", "press 1000; nobox; look 1000",
     "no box / &Load", false, "key: 7 values, Calib default; NRV1: absent; no calibration; 0 requests"},
    {"loader: the device does not open after the activation", kLoader, "none", "fault device.open",
     "press 1000; answer", "Load driver [NRV] success.\\nBut can not open it to update setting.\\nError=31 | OK", true,
     kLoaded},
    {"loader: the deactivation fails, then succeeds with the same handle", kLoader, "none", "",
     "press 1000; answer; fault device.deactivate; press 1001; answer; clear device.deactivate; press 1001; answer",
     "Load driver [NRV] success! | OK / Unload driver [NRV] failed! | OK / Unload driver [NRV] success! | OK", false,
     "key: 7 values, Calib default; NRV1: absent; no calibration; 0 requests"},
    // the calibration launcher, from both dialog programs
    {"loader launcher: the program file is missing", kLoader, "loaded", "calib missing", "press 1004; answer", kMissing,
     false, "key: 7 values, Calib default; NRV1: opens 1; no calibration; 0 requests"},
    {"loader launcher: the program file is held without sharing", kLoader, "loaded", "calib locked",
     "press 1004; answer", kMissing, false, "key: 7 values, Calib default; NRV1: opens 1; no calibration; 0 requests"},
    {"loader launcher: the start fails, silently", kLoader, "loaded", "calib not a program",
     "press 1004; nobox; look 1001", "no box / &Unload", false,
     "key: 7 values, Calib default; NRV1: opens 1; no calibration; 0 requests"},
    {"settings launcher: the program file is missing", kSettings, "loaded", "calib missing", "press 1002; answer",
     "未找到 \\\\Windows\\\\NRVSCalib.exe 文件! | OK", false,
     "key: 7 values, Calib default; NRV1: opens 1; no calibration; 1 requests"},
    // the settings program
    {"settings: no driver", kSettings, "none", "", "answer", "请先安装驱动程序 | OK", true,
     "key: absent; NRV1: absent; no calibration; 0 requests"},
    // a request that a fault fails never reaches the driver
    {"settings: the delay cannot be read", kSettings, "loaded", "fault driver.ioctl.f2850", "look 1006; ok; nobox",
     "0 / no box", true, "key: 7 values, Calib default; NRV1: opens 0; no calibration; 1 requests"},
    {"settings: the delay cannot be written", kSettings, "loaded", "fault driver.ioctl.f2890", "ok; answer",
     "更新设置失败 | OK", true, "key: 7 values, Calib default; NRV1: opens 0; no calibration; 1 requests"},
    {"settings: no key for the range", kSettings, "loaded", "", "look 1003; look 1004",
     "0x0000, 0x0000 / 0x0000, 0x0000", false, "key: 7 values, Calib default; NRV1: opens 1; no calibration; 1 requests"},
    {"settings: no Calib value for the range", kSettings, "loaded", "settings key", "look 1003; look 1004",
     "0x0000, 0x0000 / 0x0000, 0x0000", false, "key: 7 values, Calib default; NRV1: opens 1; no calibration; 1 requests"},
};

void PrintTo(const Row &row, std::ostream *out) { *out << row.what; }

class Faults : public ::testing::TestWithParam<Row> {};

TEST_P(Faults, EveryFailureRowOfThePrograms) {
    const Row &row = GetParam();
    Device device(false);
    ASSERT_NO_FATAL_FAILURE(boot(device, row));
    std::unique_ptr<HostProcess> holder;
    prepare(device, row, holder);
    ProgramRun run(device, row);
    ASSERT_TRUE(run.started());
    for (const std::string &step : split(row.steps, ';')) run.step(step);
    EXPECT_EQ(run.seen(), row.seen);
    EXPECT_EQ(run.ended(), row.ends) << (row.ends ? "the program should have ended" : "the program should go on");
    // what the device holds once the failure is handled: while a program that goes on still runs
    EXPECT_EQ(summary(device), row.after);
    if (!row.ends) run.close();
    if (holder) kill(holder->pid(), SIGKILL);
}

// "calibration: no driver, answered with Enter" is named calibration_no_driver_answered_with_Enter
std::string row_name(const ::testing::TestParamInfo<Row> &info) {
    std::string name;
    for (char c : info.param.what) {
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        else if (!name.empty() && name.back() != '_') name += '_';
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name;
}

INSTANTIATE_TEST_SUITE_P(Rows, Faults, ::testing::ValuesIn(kRows), row_name);

}  // namespace
}  // namespace ce::test
