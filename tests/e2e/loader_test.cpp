// The driver loader NrvusbLoader on a booted device, driven by clicks and keys as a person would;
// checked by what the screen shows (its boxes and buttons), the registry, the device manager's
// devices and the calls the driver received.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <regex>

#include "device_fixture.h"

namespace ce::test {
namespace {

const std::string kTitle = "NRVTouch Driver Loader";
const std::string kApp = "NrvusbLoader";
const std::string kCalibTitle = "NORVO TOUCH CALIBRAY";
const std::string kKey = "HKLM\\Drivers\\HID\\LoadClients\\Default\\Default\\Default\\nrvusb";
constexpr int kLoad = 1000, kUnload = 1001, kCalibrate = 1004;

// The buttons as a person sees them: "+" enabled, "-" disabled, in the order Load, Unload, Calibrate.
const std::string kAbsent = "+--", kPresent = "-++";

// The calls the driver received for a process, IOControl left out: "Init Open Close Deinit".
std::string driver_calls(const Device &device, pid_t pid) {
    std::string calls;
    for (const nlohmann::json &record : device.driver_log()) {
        if (record["entry"] == "IOControl" || record["pid"] != pid) continue;
        if (!calls.empty()) calls += " ";
        calls += record["entry"].get<std::string>();
    }
    return calls;
}

std::string active_devices(const Device &device) {
    std::string out;
    for (const nlohmann::json &d : device.devices()) {
        if (!out.empty()) out += " ";
        out += d["name"].get<std::string>() + " opens " + d["opens"].dump();
    }
    return out.empty() ? "none" : out;
}

bool window_shown(const Device &device, const std::string &title) {
    return find_window(device.windows(), title) != nullptr;
}

// A registry value as `cedev reg query --json` gives it: "type size hexdata".
std::string value_of(const Device &device, const std::string &name) {
    for (const nlohmann::json &v : device.reg_values(kKey))  // none when there is no key
        if (v["name"] == name) return v["type"].get<std::string>() + " " + v["size"].dump() + " " + v["hex"].get<std::string>();
    return "absent";
}

// A REG_SZ's bytes as the loader writes them: UTF-16LE with the terminating zero.
std::string sz(const std::string &ascii) {
    std::string hex;
    char byte[8];
    for (char c : ascii + '\0') {
        std::snprintf(byte, sizeof byte, "%02x00", static_cast<unsigned char>(c));
        hex += byte;
    }
    return "REG_SZ " + std::to_string((ascii.size() + 1) * 2) + " " + hex;
}

const std::string kDefaultCalib = "0x0000,0x0000,0x2EC0,0x2EC0,0x0000,0x0000,0x0000";

// The seven values of a provisioned key, in the order the loader writes them.
const std::vector<std::pair<std::string, std::string>> kProvisioned = {
    {"Prefix", sz("NRV")},
    {"Dll", sz("nrvusb.dll")},
    {"FriendlyName", sz("Norvo Touch Screen Driver")},
    {"Calib", sz(kDefaultCalib)},
    {"Order", "REG_DWORD 4 01000000"},
    {"Index", "REG_DWORD 4 01000000"},
    {"RBNDelay", "REG_DWORD 4 00000000"},
};

// Writes the driver's key as another tool would have: another calibration, another delay.
void provision_by_hand(const Device &device, const std::string &extra = "") {
    std::filesystem::path file = device.root() / "key.reg";
    std::ofstream(file) << "REGEDIT4\n\n[" << std::regex_replace(kKey, std::regex("^HKLM"), "HKEY_LOCAL_MACHINE")
                        << "]\n\"Prefix\"=\"NRV\"\n\"Dll\"=\"nrvusb.dll\"\n\"Index\"=dword:00000001\n"
                           "\"Calib\"=\"0x0100,0x0200,0x2000,0x2100,0x0000,0x0000,0x0000\"\n"
                           "\"RBNDelay\"=dword:00001388\n"
                        << extra;
    CommandResult r = device.cedev({"reg", "import", file.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
}

// The loader's dialog, and its buttons as a person sees them.
struct Loader : DialogRun {
    explicit Loader(const Device &device) : DialogRun(device, kApp, kTitle) {}

    // "+" or "-" for Load, Unload and Calibrate.
    std::string buttons() const {
        std::string out;
        for (int id : {kLoad, kUnload, kCalibrate}) {
            auto c = control(id);
            out += c && c->enabled ? "+" : "-";
        }
        return out;
    }
    void cancel() const { key("ESC"); }
};

TEST(Loader, LoadProvisionsActivatesOpensAndUnloadCloses) {
    Device device;
    Loader loader(device);
    EXPECT_EQ(loader.buttons(), kAbsent) << "no driver at start";
    EXPECT_EQ(value_of(device, "Prefix"), "absent");

    loader.press(kLoad);
    EXPECT_EQ(loader.box([&] { EXPECT_EQ(loader.buttons(), kAbsent) << "the message comes before the buttons"; }),
              "Load driver [NRV] success! | OK");
    EXPECT_EQ(loader.buttons(), kPresent) << "Loaded";
    EXPECT_EQ(active_devices(device), "NRV1: opens 1") << "the loader holds the device";
    for (const auto &[name, expected] : kProvisioned) EXPECT_EQ(value_of(device, name), expected) << name;
    const pid_t pid = loader.pid();
    EXPECT_EQ(driver_calls(device, pid), "Init Open");

    loader.press(kUnload);
    EXPECT_EQ(loader.box([&] {
        EXPECT_EQ(loader.buttons(), kAbsent) << "the buttons change before the message";
        EXPECT_EQ(active_devices(device), "none");
    }),
              "Unload driver [NRV] success! | OK");
    EXPECT_EQ(driver_calls(device, pid), "Init Open Close Deinit") << "the device closed before the deactivation";
    for (const auto &[name, expected] : kProvisioned) EXPECT_EQ(value_of(device, name), expected) << "kept: " << name;

    loader.ok();
    EXPECT_TRUE(loader.ended());
    EXPECT_EQ(value_of(device, "Calib"), sz(kDefaultCalib)) << "closing the loader keeps the key";
}

TEST(Loader, ProvisioningReplacesTheSevenValuesAndKeepsOthers) {
    Device device;
    provision_by_hand(device, "\"Mine\"=\"kept\"\n");
    Loader loader(device);
    EXPECT_EQ(loader.buttons(), kAbsent) << "a key alone loads nothing";
    loader.press(kLoad);
    EXPECT_EQ(loader.box(), "Load driver [NRV] success! | OK");
    for (const auto &[name, expected] : kProvisioned) EXPECT_EQ(value_of(device, name), expected) << name;
    EXPECT_EQ(value_of(device, "Mine"), sz("kept"));
    loader.cancel();
    EXPECT_TRUE(loader.ended());
}

TEST(Loader, ADriverFoundAtStartIsNotUnloadedAndOkCloseTheDeviceWhileCancelLeavesItToTheEnd) {
    Device device;
    pid_t first_pid = -1;
    {
        Loader first(device);
        first_pid = first.pid();
        first.press(kLoad);
        EXPECT_EQ(first.box(), "Load driver [NRV] success! | OK");
        first.ok();
        EXPECT_TRUE(first.ended());
    }
    EXPECT_EQ(driver_calls(device, first_pid), "Init Open Close") << "OK closed the device itself";
    EXPECT_EQ(active_devices(device), "NRV1: opens 0") << "and left the driver loaded";

    Loader second(device);
    const pid_t second_pid = second.pid();
    EXPECT_EQ(second.buttons(), kPresent) << "Present";
    second.press(kUnload);
    // Unload does nothing here: the Calibrate click that follows is the first thing to show
    second.press(kCalibrate);
    ASSERT_EQ(device.cedev({"wait", "--window", kCalibTitle}).exit_code, 0);
    ASSERT_TRUE(wait_foreground(device, kCalibTitle)) << "keys go to the calibration only once it is in front";
    EXPECT_FALSE(window_shown(device, kApp)) << "no box from Unload";
    EXPECT_EQ(active_devices(device), "NRV1: opens 2") << "the loader's handle and the calibration program's";
    device.cedev({"key", "ESC"});
    ASSERT_EQ(device.cedev({"wait", "--gone", kCalibTitle}).exit_code, 0);
    EXPECT_EQ(second.buttons(), kPresent);
    second.cancel();
    EXPECT_TRUE(second.ended());
    EXPECT_EQ(driver_calls(device, second_pid), "Open CloseOnExit")
        << "Cancel left the loader's handle to the end of the program";
    EXPECT_EQ(active_devices(device), "NRV1: opens 0");
}

TEST(Loader, TheWholeRoadLoadCalibrateUnload) {
    Device device;
    Loader loader(device);
    loader.press(kLoad);
    EXPECT_EQ(loader.box(), "Load driver [NRV] success! | OK");
    loader.press(kCalibrate);
    ASSERT_EQ(device.cedev({"wait", "--window", kCalibTitle}).exit_code, 0);
    ASSERT_TRUE(wait_foreground(device, kCalibTitle)) << "keys go to the calibration only once it is in front";
    ASSERT_EQ(touch_calibration_targets(device, 0), "");
    ASSERT_EQ(device.cedev({"wait", "--window", "校准确认"}).exit_code, 0);
    ASSERT_TRUE(wait_foreground(device, "校准确认"));
    device.cedev({"key", "ENTER"});
    ASSERT_EQ(device.cedev({"wait", "--gone", kCalibTitle}).exit_code, 0);
    EXPECT_EQ(driver_requests(device, 0xF280C), 1) << "the calibration record reached the driver";

    EXPECT_EQ(loader.buttons(), kPresent) << "the loader stayed usable";
    loader.press(kUnload);
    EXPECT_EQ(loader.box(), "Unload driver [NRV] success! | OK");
    EXPECT_EQ(loader.buttons(), kAbsent);
    for (const auto &[name, expected] : kProvisioned) EXPECT_EQ(value_of(device, name), expected) << "kept: " << name;
    loader.ok();
    EXPECT_TRUE(loader.ended());
}

}  // namespace
}  // namespace ce::test
