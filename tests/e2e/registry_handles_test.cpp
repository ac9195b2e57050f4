// What a program's key handle refers to: the key it opened, not the key's name. Once the key is
// deleted, by the program itself or by another, every call through the handle answers
// ERROR_KEY_DELETED and nothing is written or created under it, even after a new key has taken its
// name; closing the handle still succeeds. Checked through the registry probe that the differential
// check against Wine runs too (tests/wine/w32registry.cpp), and with two programs of one device.
#include <gtest/gtest.h>

#include <algorithm>

#include "device_fixture.h"

namespace ce::test {
namespace {

std::string joined(const std::vector<std::string> &lines) {
    std::string text;
    for (const auto &line : lines) text += line + "\n";
    return text;
}

const std::vector<std::string> &probe_output() {
    static const std::vector<std::string> lines = [] {
        Device device;
        std::filesystem::path probe =
            Device::program_file("regwriter").parent_path().parent_path() / "wine" / "w32registry.exe";
        CommandResult r = run_command({probe.string()}, device.env());
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return lines_of(r.out);
    }();
    return lines;
}

void expect_lines(const std::vector<std::string> &expected) {
    const auto &output = probe_output();
    for (const auto &line : expected)
        EXPECT_NE(std::find(output.begin(), output.end(), line), output.end())
            << "expected the line \"" << line << "\" in:\n"
            << joined(output);
}

TEST(RegistryHandles, EveryCallThroughADeletedKeysHandleAnswersKeyDeleted) {
    expect_lines({"created the key 1 disposition 1", "a second handle 0", "RegDeleteKeyW of the open key 0"});
    // both the handle that made the key and a second one opened by name
    for (std::string whose : {"deleted", "second handle"}) {
        for (const char *call : {"RegQueryValueExW", "RegSetValueExW", "RegDeleteValueW", "RegEnumKeyExW",
                                 "RegEnumValueW", "RegQueryInfoKeyW", "RegCreateKeyExW of a subkey",
                                 "RegOpenKeyExW of a subkey", "RegDeleteKeyW of a subkey", "RegFlushKey"}) {
            expect_lines({whose + ": " + call + " 1018"});
        }
    }
    expect_lines({"the deleted key is not made again: RegOpenKeyExW 2",
                  "RegCloseKey of the deleted key's handles 0 0"});
}

TEST(RegistryHandles, AKeyMadeAgainByNameIsANewKeyTheOldHandlesDoNotReach) {
    expect_lines({
        "the name created again 1 disposition 1",
        "old handle on the new key: RegQueryValueExW 1018",
        "old handle on the new key: RegSetValueExW 1018",
        "new handle: the old value 2, the old handle's write 2",
        "new handle: RegSetValueExW 0",
        "new handle: RegQueryInfoKeyW 0 values 1",
    });
}

TEST(RegistryHandles, AParentOutlivesItsDeletedChildAndBadHandlesAreRefused) {
    expect_lines({
        "parent: RegDeleteKeyW of the child 0, again 2",
        "parent: RegQueryValueExW 0 value 5",
        "parent: RegEnumKeyExW 259",
        "parent: RegOpenKeyExW of the child 2",
        "child's handle: RegSetValueExW 1018",
        "RegCloseKey 0, again 6",
        "closed handle: RegQueryValueExW 6",
        "closed handle: RegSetValueExW 6",
        "NULL handle: RegQueryValueExW 6",
        "NULL handle: RegOpenKeyExW 6",
        "NULL handle: RegFlushKey 6",
    });
}

TEST(RegistryHandles, AnswersTellTheSizeNeededAndTheEndOfAListing) {
    expect_lines({
        "missing value: RegQueryValueExW 2",
        "missing value: RegDeleteValueW 2",
        "missing key: RegOpenKeyExW 2, RegDeleteKeyW 2",
        "RegQueryInfoKeyW 0 subkeys 1",
        "RegQueryInfoKeyW longest subkey 8 values 1",
        "RegQueryInfoKeyW longest value name 5 largest value 28",
        "RegEnumKeyExW 0 0 \"Subkey12\" length 8",
        "RegEnumKeyExW into 4 characters 234 length 4",
        "RegEnumKeyExW into exactly its length 234 length 8",
        "RegEnumKeyExW past the end 259",
        "RegEnumValueW 0 0 \"Calib\" length 5",
        "RegEnumValueW 0 type 1 size 28",
        "RegEnumValueW data into 4 bytes 234 needs 28",
        "RegEnumValueW size only 0 size 28",
        "RegEnumValueW past the end 259",
        "RegQueryValueExW into 6 bytes 234 needs 28",
        "RegQueryValueExW size only 0 size 28",
        "RegFlushKey 0",
        "the probe's key removed: RegOpenKeyExW 2",
    });
}

// One program holds a key open while another deletes it and makes a key of the same name: the
// handle it held answers ERROR_KEY_DELETED, and nothing it tries reaches the new key.
TEST(RegistryHandles, AHandleHeldByOneProgramDiesWhenAnotherDeletesTheKey) {
    Device device;
    const std::string held = "HKLM\\Software\\Held";
    ASSERT_EQ(device.cedev({"reg", "set", held, "Kept", "REG_DWORD", "1"}).exit_code, 0);
    HostProcess holder({Device::program_file("regholder").string()}, device.env());
    ASSERT_TRUE(wait_until([&] {
        return holder.poll_output().find("open 0\n") != std::string::npos || holder.exited();
    })) << holder.poll_output();
    ASSERT_EQ(device.cedev({"reg", "delete", held}).exit_code, 0);
    ASSERT_EQ(device.cedev({"reg", "set", held, "Mark", "REG_DWORD", "2"}).exit_code, 0);
    ASSERT_EQ(holder.wait(), 0) << "the held handle never answered ERROR_KEY_DELETED: " << holder.out();

    struct Case {
        const char *call;
        long result;
    } cases[] = {
        {"RegQueryValueExW", 1018}, {"RegSetValueExW", 1018},   {"RegDeleteValueW", 1018}, {"RegCreateKeyExW", 1018},
        {"RegOpenKeyExW", 1018},    {"RegDeleteKeyW", 1018},    {"RegEnumKeyExW", 1018},   {"RegEnumValueW", 1018},
        {"RegQueryInfoKeyW", 1018}, {"RegFlushKey", 1018},      {"RegCloseKey", 0},
    };
    std::vector<std::string> lines = lines_of(holder.out());
    for (const Case &c : cases) {
        std::string expected = std::string(c.call) + " " + std::to_string(c.result);
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end())
            << "expected \"" << expected << "\" in:\n" << holder.out();
    }
    // the new key holds only what the other program gave it
    EXPECT_EQ(device.reg_values(held),
              nlohmann::json::parse(R"([{"name": "Mark", "type": "REG_DWORD", "size": 4, "data": 2, "hex": "02000000"}])"));
    EXPECT_EQ(device.cedev({"reg", "query", held + "\\Child"}).exit_code, 1) << "a subkey was made under the new key";
}

}  // namespace
}  // namespace ce::test
