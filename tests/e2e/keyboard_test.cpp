// A person with a keyboard and no pointer on the device (as on `cedev view`): the driver loader
// and the settings program driven by keys alone. Tab and Shift+Tab move the focus and the default
// button's look with it, Enter presses the focused push button or the dialog's default, Escape
// cancels, the arrow keys step the up-down from its edit and move within a group, Alt and a letter
// press the button it names, and the message boxes are answered by keys. What the person sees is
// checked on the screen (the focused button's dotted ring, the default button's heavier frame) and
// in the listing (BS_DEFPUSHBUTTON); the screenshots of each step are kept in a folder whose path
// the test prints.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

#include "device_fixture.h"

namespace ce::test {
namespace {

constexpr unsigned kDefPushButton = 0x1, kTypeMask = 0xF;
constexpr int kOk = 1;  // IDOK, a message box's OK

// Where a test's screenshots go: $CE_TEST_OUTPUT (or the temporary folder) /keyboard/<test>.
std::filesystem::path shot_folder() {
    const char *base = std::getenv("CE_TEST_OUTPUT");
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::path folder = std::filesystem::path(base && *base ? base : std::filesystem::temp_directory_path().string()) /
                                   "keyboard" / (std::string(info->test_suite_name()) + "." + info->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::cout << "screenshots: " << folder.string() << std::endl;
    return folder;
}

// A press with a key held: Shift+Tab, Alt+U.
void key_with(const Device &device, const std::string &held, const std::string &key) {
    device.cedev({"key", held, "--down"});
    device.cedev({"key", key});
    device.cedev({"key", held, "--up"});
}

bool dark(gdi::Pixel p) {
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return r + g + b < 3 * 96;
}

// How a push button looks on the screen.
struct ButtonLook {
    bool focused = false;  // the dotted focus ring inside its frame
    bool heavy = false;    // the default button's frame, two pixels wide
};

ButtonLook look_of(const gdi::Surface &screen, const nlohmann::json &rect) {
    const int left = rect["left"], top = rect["top"], right = rect["right"], bottom = rect["bottom"];
    ButtonLook look;
    // the frame's second pixel, half-way down both sides
    const int middle = (top + bottom) / 2;
    look.heavy = dark(screen.at(left + 1, middle)) && dark(screen.at(right - 2, middle));
    // the ring runs three pixels inside the frame, above the caption: every other pixel dark
    int dots = 0, span = 0;
    for (int x = left + 6; x < right - 6; ++x, ++span) dots += dark(screen.at(x, top + 3)) ? 1 : 0;
    look.focused = span > 0 && dots * 3 >= span;
    return look;
}

// The dialog's push buttons as a person sees them now: "F" focused, "D" the default look, "-"
// neither, "x" disabled; one letter group per button in the order given.
struct Screen {
    const Device &device;
    std::string title;
    std::filesystem::path folder;
    int step = 0;

    // One word per button: its look on the screen and its style agree, or the word says how not.
    std::string buttons(const std::vector<int> &ids, const std::string &name) {
        const nlohmann::json windows = device.windows();
        const std::filesystem::path file = folder / (std::to_string(++step) + "-" + name + ".png");
        device.cedev({"shot", file.string()});
        std::optional<gdi::Surface> screen = gdi::read_png(file);
        if (!screen) return "no screenshot";
        const nlohmann::json *dialog = find_window(windows, title);
        if (!dialog) return "no dialog " + title;
        std::string out;
        for (int id : ids) {
            const nlohmann::json *button = nullptr;
            for (const nlohmann::json &c : (*dialog)["children"])
                if (c["id"] == id) button = &c;
            if (!button) return "no button " + std::to_string(id);
            const ButtonLook look = look_of(*screen, (*button)["rect"]);
            const bool styled = (hex32_value((*button)["style"]) & kTypeMask) == kDefPushButton;
            std::string word = (*button)["enabled"] == true ? "" : "x";
            word += look.focused ? "F" : "";
            word += look.heavy ? "D" : "";
            if (look.heavy != styled) word += styled ? "(styled default, drawn plain)" : "(drawn default, styled plain)";
            if (word.empty()) word = "-";
            out += (out.empty() ? "" : " ") + word;
        }
        return out;
    }
};

// ---- the driver loader ----

const std::string kLoaderTitle = "NRVTouch Driver Loader";
const std::string kLoader = "NrvusbLoader";
constexpr int kLoad = 1000, kUnload = 1001, kCalibrate = 1004;
const std::vector<int> kLoaderButtons = {kLoad, kUnload, kCalibrate};

// A box of the program: its texts, and its OK button's look, before Enter answers it.
std::string answer_box(const Device &device, Screen &screen, const std::string &caption, const std::string &key,
                       const std::string &name) {
    if (device.cedev({"wait", "--window", caption}).exit_code != 0) return "no box";
    if (!wait_foreground(device, caption)) return "the box did not come to the front";
    Screen box{device, caption, screen.folder, screen.step};
    std::string texts;
    for (const nlohmann::json &w : device.windows())
        if (w["text"] == caption)
            for (const nlohmann::json &c : w["children"])
                if (c["class"] == "STATIC") texts += c["text"].get<std::string>();
    const std::string ok = box.buttons({kOk}, name);
    screen.step = box.step;
    device.cedev({"key", key});
    if (device.cedev({"wait", "--gone", caption}).exit_code != 0) return "the box stayed";
    return texts + " | OK " + ok;
}

TEST(Keyboard, TheLoaderByKeysAlone) {
    Device device;
    DialogRun loader(device, kLoader, kLoaderTitle);
    Screen screen{device, kLoaderTitle, shot_folder()};
    auto buttons = [&](const std::string &name) { return screen.buttons(kLoaderButtons, name); };

    EXPECT_EQ(buttons("start"), "FD x x") << "Load has the focus and is the template's default";
    loader.key("TAB");
    EXPECT_EQ(buttons("tab-alone"), "FD x x") << "the only tab stop keeps the focus";

    loader.key("ENTER");
    EXPECT_EQ(answer_box(device, screen, kLoader, "ENTER", "load-box"), "Load driver [NRV] success! | OK FD")
        << "the box's only button has the focus and the default look";
    ASSERT_TRUE(wait_foreground(device, kLoaderTitle));
    EXPECT_EQ(buttons("loaded"), "xD - -") << "Load, disabled, lost the focus and keeps the look";

    loader.key("TAB");
    EXPECT_EQ(buttons("tab-unload"), "x FD -") << "the look follows the focus to Unload";
    loader.key("TAB");
    EXPECT_EQ(buttons("tab-calibrate"), "x - FD");
    key_with(device, "SHIFT", "TAB");
    EXPECT_EQ(buttons("shift-tab-unload"), "x FD -");
    loader.key("RIGHT");
    EXPECT_EQ(buttons("right-calibrate"), "x - FD") << "the buttons are one group";
    loader.key("LEFT");
    EXPECT_EQ(buttons("left-unload"), "x FD -");

    key_with(device, "ALT", "U");
    EXPECT_EQ(answer_box(device, screen, kLoader, "ESC", "unload-box"), "Unload driver [NRV] success! | OK FD")
        << "Alt+U pressed Unload; Escape answers a box with OK alone";
    ASSERT_TRUE(wait_foreground(device, kLoaderTitle));
    // Unload disabled itself with the focus: the dialog gives the focus to its first tab stop, and
    // the look stays where the keys left it
    EXPECT_EQ(buttons("unloaded"), "F xD x");

    key_with(device, "ALT", "L");
    EXPECT_EQ(answer_box(device, screen, kLoader, "SPACE", "load-again-box"), "Load driver [NRV] success! | OK FD")
        << "Alt+L pressed Load; Space presses the box's focused button";
    ASSERT_TRUE(wait_foreground(device, kLoaderTitle));
    EXPECT_EQ(buttons("loaded-again"), "x D -") << "no focus: Load had it and is disabled again";

    loader.key("TAB");
    EXPECT_EQ(buttons("tab-after-load"), "x FD -") << "Tab finds the first tab stop";
    loader.key("ESC");
    EXPECT_TRUE(loader.ended()) << "Escape is Cancel";
}

TEST(Keyboard, TheLoaderEnterPressesTheDefaultAndEscapeCancels) {
    Device device;
    activate_driver(device);
    DialogRun loader(device, kLoader, kLoaderTitle);
    Screen screen{device, kLoaderTitle, shot_folder()};
    // the driver is there: Load is disabled, Unload is the first tab stop
    EXPECT_EQ(screen.buttons(kLoaderButtons, "start"), "xD F -")
        << "the template's default keeps its look on a disabled Load; Unload has the focus";
    // Unload has the focus but not the default look: Enter stands for the default, the disabled
    // Load, and does nothing. The Tab after it is answered by the dialog, not by a box.
    loader.key("ENTER");
    loader.key("TAB");
    EXPECT_EQ(screen.buttons(kLoaderButtons, "enter-then-tab"), "x - FD");
    EXPECT_EQ(find_window(device.windows(), kLoader), nullptr) << "Enter showed a box";
    loader.key("ESC");
    EXPECT_TRUE(loader.ended());
}

// ---- the settings program ----

const std::string kSettingsTitle = "NRVTouch 设置";
const std::string kSettings = "NrvusbCpl";
const std::string kRangeKey = "HKLM\\Drivers\\HID\\LoadClients\\58066_1\\Default\\Default\\nrvusb";
constexpr int kDelay = 1006, kSettingsCalibrate = 1002, kRangeMin = 1003, kRefresh = 1009;
const std::vector<int> kSettingsButtons = {kSettingsCalibrate, kRefresh};

void set_driver_delay(const Device &device, unsigned ms) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x00000000", ms & 0xFF, (ms >> 8) & 0xFF, (ms >> 16) & 0xFF, ms >> 24);
    CommandResult r = device.cedev({"ioctl", "NRV1:", "0xF2890", "--in", hex});
    ASSERT_EQ(r.exit_code, 0) << r.err;
}

// The delays a process sent the driver, in seconds: "set 9".
std::string delays_set(const Device &device, pid_t pid) {
    std::string out;
    for (const nlohmann::json &record : device.driver_log()) {
        if (record["entry"] != "IOControl" || record["code"] != hex32(0xF2890) || record["pid"] != pid) continue;
        const std::string in = record["in"];
        const unsigned ms = static_cast<unsigned>(std::stoul(in.substr(6, 2) + in.substr(4, 2) + in.substr(2, 2) + in.substr(0, 2), nullptr, 16));
        out += (out.empty() ? "set " : ", set ") + std::to_string(ms / 1000);
    }
    return out.empty() ? "none" : out;
}

void set_range(const Device &device, const std::string &calib) {
    ASSERT_EQ(device.cedev({"reg", "set", kRangeKey, "Calib", "REG_SZ", calib}).exit_code, 0);
}

TEST(Keyboard, TheSettingsByKeysAlone) {
    Device device;
    activate_driver(device);
    set_driver_delay(device, 5000);
    set_range(device, "0x1,0x2,0x3,0x4");
    DialogRun settings(device, kSettings, kSettingsTitle);
    const pid_t pid = settings.pid();
    Screen screen{device, kSettingsTitle, shot_folder()};
    auto buttons = [&](const std::string &name) { return screen.buttons(kSettingsButtons, name); };
    auto edit = [&] { return settings.control(kDelay)->text; };
    auto range = [&] { return settings.control(kRangeMin)->text; };

    EXPECT_EQ(edit(), "5");
    EXPECT_EQ(buttons("start"), "- -") << "the edit has the focus and no button is the default";
    device.cedev({"type", "7"});
    EXPECT_TRUE(wait_until([&] { return edit() == "7"; })) << "the edit's text was selected: " << edit();
    settings.key("UP");
    EXPECT_TRUE(wait_until([&] { return edit() == "8"; })) << "Up in the up-down's edit: " << edit();
    settings.key("DOWN");
    settings.key("DOWN");
    EXPECT_TRUE(wait_until([&] { return edit() == "6"; })) << "Down twice: " << edit();

    settings.key("TAB");
    EXPECT_EQ(buttons("tab-calibrate"), "FD -") << "a focused push button takes the default look";
    settings.key("TAB");
    EXPECT_EQ(buttons("tab-refresh"), "- FD");
    set_range(device, "0x11,0x12,0x13,0x14");
    settings.key("ENTER");
    EXPECT_TRUE(wait_until([&] { return range() == "0x0011, 0x0012"; })) << "Enter pressed Refresh: " << range();
    set_range(device, "0x21,0x22,0x23,0x24");
    settings.key("R");
    EXPECT_TRUE(wait_until([&] { return range() == "0x0021, 0x0022"; }))
        << "R, Refresh's mnemonic, pressed it from a button: " << range();
    key_with(device, "SHIFT", "TAB");
    EXPECT_EQ(buttons("shift-tab-calibrate"), "FD -");

    settings.key("TAB");
    settings.key("TAB");
    EXPECT_EQ(buttons("tab-edit"), "- -") << "back in the edit no button looks default";
    device.cedev({"type", "9"});
    EXPECT_TRUE(wait_until([&] { return edit() == "9"; })) << "Tab selected the edit's text: " << edit();
    set_range(device, "0x31,0x32,0x33,0x34");
    device.cedev({"type", "r"});
    key_with(device, "ALT", "R");
    EXPECT_TRUE(wait_until([&] { return range() == "0x0031, 0x0032"; })) << "Alt+R from the edit: " << range();
    EXPECT_EQ(edit(), "9") << "a letter typed in the number edit is its own, not a mnemonic";

    // Alt+R pressed Refresh as a click would: the focus is on it. 250 is out of range: Enter is OK,
    // whose check shows a box; Enter answers it and the focus is back in the edit, its text selected
    EXPECT_EQ(buttons("alt-r"), "- F") << "the focus came with the press, not the default look";
    settings.key("TAB");
    device.cedev({"type", "250"});
    settings.key("ENTER");
    EXPECT_EQ(answer_box(device, screen, kSettings, "ENTER", "range-box"), "Please enter an integer between 0 and 100. | OK FD");
    ASSERT_TRUE(wait_foreground(device, kSettingsTitle));
    device.cedev({"type", "4"});
    EXPECT_TRUE(wait_until([&] { return edit() == "4"; })) << edit();
    EXPECT_EQ(delays_set(device, pid), "none");
    settings.key("ENTER");
    EXPECT_TRUE(settings.ended()) << "Enter in the edit is OK";
    EXPECT_EQ(delays_set(device, pid), "set 4");
}

TEST(Keyboard, EscapeLeavesTheSettingsUnchanged) {
    Device device;
    activate_driver(device);
    set_driver_delay(device, 5000);
    DialogRun settings(device, kSettings, kSettingsTitle);
    const pid_t pid = settings.pid();
    device.cedev({"type", "9"});
    EXPECT_TRUE(wait_until([&] { return settings.control(kDelay)->text == "9"; }));
    settings.key("ESC");
    EXPECT_TRUE(settings.ended());
    EXPECT_EQ(delays_set(device, pid), "none");
}

}  // namespace
}  // namespace ce::test
