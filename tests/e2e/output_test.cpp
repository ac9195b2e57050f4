// What cedev prints, checked as a script and a person read it: every --json document against its
// schema in docs/json, text tables whose columns line up with Chinese texts in them, and Win32
// errors by name.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "device_fixture.h"

namespace ce::test {
namespace {

constexpr unsigned kStartCapture = 0xF2808;
const std::string kSettings = "NrvusbCpl", kSettingsTitle = "NRVTouch 设置";

// "" when every line of output is a document the command's schema accepts, else the checker's faults.
std::string schema_faults(const Device &device, const std::string &command, const std::string &output) {
    const std::filesystem::path file = device.root() / (command + ".json");
    std::ofstream(file) << output;
    const CommandResult check = run_command(
        {"/usr/bin/python3", kJsonSchemaCheck, std::string(kJsonSchemaDir) + "/" + command + ".schema.json", file.string()});
    return check.exit_code == 0 ? "" : check.out + check.err;
}

TEST(Output, SchemasAreValidAndDescribeEveryField) {
    const CommandResult lint = run_command({"/usr/bin/python3", kJsonSchemaCheck, "--lint", kJsonSchemaDir});
    EXPECT_EQ(lint.exit_code, 0) << lint.out << lint.err;
}

// One device, driven so that each listing has something in it (the settings dialog with its Chinese
// texts and IDC_STATIC controls, a key with subkeys and values of every type, a touch for raw), then
// each command's --json checked against the schema of its name.
TEST(Output, EveryJsonOutputMatchesItsSchema) {
    Device device(false);
    ASSERT_EQ(device.cedev({"boot", "--panel", "ideal"}).exit_code, 0);
    activate_driver(device);
    const std::filesystem::path reg = device.root() / "values.reg";
    std::ofstream(reg) << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Shapes]\n"
                       << "@=\"default\"\n\"Text\"=\"中文\"\n\"Number\"=dword:ffffffff\n\"Bytes\"=hex:01,02\n"
                       << "\"List\"=hex(7):61,00,00,00,62,00,00,00,00,00\n\"Short\"=hex(4):01,02\n"
                       << "\"Odd\"=hex(12):05\n\n[HKEY_LOCAL_MACHINE\\Software\\Shapes\\子键]\n\n"
                       << "[HKEY_LOCAL_MACHINE\\Software\\Shapes\\Other]\n";
    ASSERT_EQ(device.cedev({"reg", "import", reg.string()}).exit_code, 0);

    struct Run {
        std::string schema, label;  // label: the command's words
        CommandResult result;
    };
    std::vector<Run> runs;
    // a stream: its line comes once a touch was captured
    HostProcess raw({kCedevPath, "raw", "--count", "1", "--json"}, device.env());
    ASSERT_TRUE(wait_until([&] { return driver_requests(device, kStartCapture) >= 1; })) << raw.poll_output();
    ASSERT_EQ(device.cedev({"touch", "400", "240"}).exit_code, 0);
    ASSERT_EQ(raw.wait(std::chrono::seconds(30)), 0) << raw.out();
    runs.push_back({"raw", "raw", {0, raw.out(), ""}});
    // on the bare screen, before a dialog is there to take the touches
    runs.push_back({"accuracy", "accuracy", device.cedev({"accuracy", "--grid", "2", "--json"})});

    DialogRun settings(device, kSettings, kSettingsTitle);
    const struct {
        std::string schema;
        std::vector<std::string> args;
    } commands[] = {
        {"ps", {"ps"}},
        {"windows", {"windows"}},
        {"device", {"device", "list"}},
        {"reg", {"reg", "query", "HKLM\\Software\\Shapes"}},
        {"reg", {"reg", "query", "HKLM\\Software\\Shapes", "Text"}},
        {"ioctl", {"ioctl", "NRV1:", "0xF2850", "--out", "8"}},
        {"ioctl", {"ioctl", "NRV1:", "0x1234", "0xF2850", "--out", "4"}},
        {"log", {"log"}},
        {"pointer", {"pointer"}},
        {"version", {"version", "NrvusbLoader"}},
    };
    for (const auto &c : commands) {
        std::vector<std::string> args = c.args;
        std::string label;
        for (const std::string &word : args) label += (label.empty() ? "" : " ") + word;
        args.push_back("--json");
        runs.push_back({c.schema, label, device.cedev(args)});
    }
    settings.key("ESC");

    for (const Run &run : runs) {
        SCOPED_TRACE(run.label + ": " + run.result.out.substr(0, 2000));
        EXPECT_TRUE(run.result.err.empty()) << run.result.err;
        EXPECT_EQ(schema_faults(device, run.schema, run.result.out), "");
    }

    // what a schema cannot say of this device's listings
    const auto document = [&](const std::string &label) {
        for (const Run &run : runs)
            if (run.label == label) return nlohmann::json::parse(run.result.out, nullptr, false);
        return nlohmann::json();
    };
    nlohmann::json accuracy = document("accuracy");
    EXPECT_EQ(accuracy["largest"] == 0, accuracy["worst"].is_null()) << "a worst point only when one is off";
    const nlohmann::json windows = document("windows")["windows"];
    const nlohmann::json *dialog = find_window(windows, kSettingsTitle);
    ASSERT_TRUE(dialog) << "the title is the window's text: " << windows.dump();
    EXPECT_TRUE(find_child(windows, "text", "右键延时(秒):") && (*find_child(windows, "text", "右键延时(秒):"))["id"] == -1)
        << "IDC_STATIC is -1, not 4294967295: " << windows.dump();
    nlohmann::json key = document("reg query HKLM\\Software\\Shapes");
    EXPECT_EQ(key["subkeys"], nlohmann::json({"Other", "子键"})) << key.dump();
    EXPECT_EQ(document("ioctl NRV1: 0xF2850 --out 8")["requests"].size(), 1u) << "one CODE, an array of one";
    nlohmann::json failed = document("ioctl NRV1: 0x1234 0xF2850 --out 4")["requests"];
    ASSERT_EQ(failed.size(), 2u) << failed.dump();
    EXPECT_EQ(failed[0]["error"], nlohmann::json({{"code", 50}, {"name", "ERROR_NOT_SUPPORTED"}}));
    EXPECT_EQ(failed[1]["error"], nlohmann::json({{"code", 87}, {"name", "ERROR_INVALID_PARAMETER"}}));
}

// A registry value of each type as its type reads, and the bytes as stored.
TEST(Output, RegistryValuesByType) {
    Device device;
    const std::filesystem::path reg = device.root() / "values.reg";
    std::ofstream(reg) << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Shapes]\n"
                       << "\"Text\"=\"中文\"\n\"Number\"=dword:ffffffff\n\"Bytes\"=hex:01,02\n"
                       << "\"List\"=hex(7):61,00,00,00,62,00,00,00,00,00\n\"Short\"=hex(4):01,02\n\"Odd\"=hex(12):05\n";
    ASSERT_EQ(device.cedev({"reg", "import", reg.string()}).exit_code, 0);
    const struct {
        std::string name, type;
        nlohmann::json data;
        std::string hex;
    } cases[] = {
        {"Text", "REG_SZ", "中文", "2d4e87650000"},
        {"Number", "REG_DWORD", 4294967295u, "ffffffff"},
        {"Bytes", "REG_BINARY", "0102", "0102"},
        {"List", "REG_MULTI_SZ", {"a", "b"}, "61000000620000000000"},
        {"Short", "REG_DWORD", nullptr, "0102"},  // not four bytes: no number made up
        {"Odd", "0x00000012", "05", "05"},        // a type without a name, by its number
    };
    for (const auto &c : cases) {
        const nlohmann::json values = device.reg_values("HKLM\\Software\\Shapes", c.name);
        ASSERT_EQ(values.size(), 1u) << c.name;
        EXPECT_EQ(values[0]["type"], c.type) << c.name;
        EXPECT_EQ(values[0]["data"], c.data) << c.name;
        EXPECT_EQ(values[0]["hex"], c.hex) << c.name;
    }
}

// The display columns a terminal gives UTF-8 text: two for East Asian wide and fullwidth
// characters, one for the rest (what the tables here hold).
int columns(const std::string &text) {
    int width = 0;
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? byte : byte & (0x3F >> (length - 1));
        for (int k = 1; k < length && i + k < text.size(); ++k) c = (c << 6) | (text[i + k] & 0x3F);
        const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
                          (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                          (c >= 0xFFE0 && c <= 0xFFE6) || c >= 0x20000;
        width += wide ? 2 : 1;
        i += static_cast<size_t>(length);
    }
    return width;
}

// Tables whose cells before a column hold Chinese text: every row's cell of that column starts at
// the display column of its heading, as a terminal shows it.
TEST(Output, TablesLineUpByDisplayWidthWithChineseTexts) {
    Device device;
    activate_driver(device);
    ASSERT_EQ(device.cedev({"reg", "set", "HKLM\\Software\\Texts", "名字", "REG_SZ", "中文"}).exit_code, 0);
    ASSERT_EQ(device.cedev({"reg", "set", "HKLM\\Software\\Texts", "Name", "REG_DWORD", "7"}).exit_code, 0);
    DialogRun settings(device, kSettings, kSettingsTitle);
    const struct {
        std::vector<std::string> args;
        std::string heading;  // the column checked
        std::regex cell;      // where its cell starts in a row
        size_t rows;          // rows at least, heading left out
    } cases[] = {
        {{"windows"}, "RECT", std::regex(R"(\(-?\d+,-?\d+\)-\()"), 8},
        {{"reg", "query", "HKLM\\Software\\Texts"}, "TYPE", std::regex(R"(REG_\w+)"), 2},
    };
    for (const auto &c : cases) {
        const CommandResult r = device.cedev(c.args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::vector<std::string> lines = lines_of(r.out);
        ASSERT_GT(lines.size(), c.rows) << r.out;
        const size_t heading = lines[0].find(c.heading);
        ASSERT_NE(heading, std::string::npos) << r.out;
        const int column = columns(lines[0].substr(0, heading));
        bool wide_seen = false;
        for (size_t i = 1; i < lines.size(); ++i) {
            std::smatch m;
            ASSERT_TRUE(std::regex_search(lines[i], m, c.cell)) << "row " << i << ": " << lines[i];
            const std::string before = lines[i].substr(0, static_cast<size_t>(m.position(0)));
            wide_seen |= columns(before) != static_cast<int>(before.size());
            EXPECT_EQ(columns(before), column) << "row " << i << " of\n" << r.out;
        }
        EXPECT_TRUE(wide_seen) << "no Chinese text before the column: nothing was checked\n" << r.out;
    }
    settings.key("ESC");
}

// A failed driver request names its error, in the text and the exit status.
TEST(Output, Win32ErrorsByName) {
    Device device;
    activate_driver(device);
    const CommandResult r = device.cedev({"ioctl", "NRV1:", "0x1234"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "0x01234: failed: ERROR_NOT_SUPPORTED (50), 0 bytes returned, out (none)\n");
    const CommandResult missing = device.cedev({"ioctl", "NRV9:", "0x1234"});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_NE(missing.err.find("cannot open NRV9:"), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("ERROR_"), std::string::npos) << "the error by name: " << missing.err;
}

}  // namespace
}  // namespace ce::test
