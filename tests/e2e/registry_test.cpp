// The registry of a booted device: values survive halt and boot, export and import agree, every
// acknowledged change survives a kill -9 of the server, a broken hive stops boot, queries are
// answered while a save of the hive is held up.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "device_fixture.h"

namespace ce::test {
namespace {

const std::string kDriverKey = "HKLM\\Drivers\\HID\\LoadClients\\Default\\Default\\Default\\nrvusb";

// Imported REG_SZ data is kept byte for byte, with or without a terminating zero, through a halt
// and a boot; the size reported is the size stored, and nothing is padded or cut.
TEST(Registry, StringWithoutTerminatorSurvivesHaltAndBoot) {
    Device device;
    device.install("regquery");
    // "NRV" is 6 bytes; 8 bytes take its terminating zero along
    std::ofstream(device.root() / "prefix.reg") << "REGEDIT4\n\n[" << kDriverKey << "]\n\"Prefix\"=hex(1):4e,00,52,00,56,00,00,00\n"
                                                << "\"Short\"=hex(1):4e,00,52,00\n";
    // Imported before the halt, so the values reach the program only after the hive is saved at
    // halt and read back at boot.
    ASSERT_EQ(device.cedev({"reg", "import", (device.root() / "prefix.reg").string()}).exit_code, 0);
    ASSERT_EQ(device.cedev({"halt"}).exit_code, 0);
    ASSERT_EQ(device.cedev({"boot"}).exit_code, 0);

    // Each case has the value's name, the JSON cedev should print for it, and the line the
    // regquery program should print after reading it on the device.
    struct Case {
        std::string value, json, program_line;
    } cases[] = {
        {"Prefix", R"([{"name": "Prefix", "type": "REG_SZ", "size": 8, "data": "NRV", "hex": "4e00520056000000"}])",
         "type 1 size 8 needed 8 bytes 4e00520056000000"},
        {"Short", R"([{"name": "Short", "type": "REG_SZ", "size": 4, "data": "NR", "hex": "4e005200"}])",
         "type 1 size 4 needed 4 bytes 4e005200"},
    };
    // Each value is read two ways, once through cedev and once by a program on the device, so both
    // must agree on type, size and bytes; "Short" shows that size 4 stays 4 and no terminator is
    // added.
    for (const Case &c : cases) {
        EXPECT_EQ(device.reg_values(kDriverKey, c.value), nlohmann::json::parse(c.json)) << c.value;
        // substr(5) drops the leading "HKLM\" (five characters), and "|" separates the key from
        // the value name in the program's argument.
        CommandResult program = device.cedev(
            {"run", "--wait", "regquery", kDriverKey.substr(5) + "|" + c.value});
        EXPECT_EQ(program.out, c.program_line + "\n") << c.value << ": " << program.err;
    }
}

// A key's query lists its subkeys beside its values, in text (each by the name that queries it) and
// in JSON; an empty key says so.
TEST(Registry, QueryListsSubkeysAndValues) {
    Device device;
    const std::string key = "HKLM\\Software\\Tree";
    ASSERT_EQ(device.cedev({"reg", "set", key, "Leaf", "REG_DWORD", "1"}).exit_code, 0);
    ASSERT_EQ(device.cedev({"reg", "set", key + "\\A", "X", "REG_SZ", "x"}).exit_code, 0);
    // Setting a value under B\Deeper also makes B, which has a subkey but no values of its own.
    ASSERT_EQ(device.cedev({"reg", "set", key + "\\B\\Deeper", "Y", "REG_SZ", "y"}).exit_code, 0);
    nlohmann::json listed = device.json({"reg", "query", key});
    // Only direct children are listed, so Deeper does not appear under Tree.
    EXPECT_EQ(listed["subkeys"], nlohmann::json({"A", "B"})) << "the subkeys' names, one level: " << listed.dump();
    EXPECT_EQ(listed["values"].size(), 1u) << listed.dump();
    // When a value name is given, the query answers for that value alone, without a subkeys field.
    EXPECT_FALSE(device.json({"reg", "query", key, "Leaf"}).contains("subkeys")) << "one value asked for";

    // In text, the values table comes first, then a blank line, then SUBKEY with each subkey's
    // full name.
    const CommandResult text = device.cedev({"reg", "query", key});
    EXPECT_EQ(text.out, "NAME  TYPE       SIZE  DATA\n"
                        "Leaf  REG_DWORD     4  0x00000001 (1)\n"
                        "\n"
                        "SUBKEY\n"
                        "HKLM\\Software\\Tree\\A\n"
                        "HKLM\\Software\\Tree\\B\n");
    // B has no values, so the values table and the blank line are left out.
    EXPECT_EQ(device.cedev({"reg", "query", key + "\\B"}).out, "SUBKEY\nHKLM\\Software\\Tree\\B\\Deeper\n")
        << "subkeys alone";
    // A key that does not exist makes the query exit with 1.
    EXPECT_EQ(device.cedev({"reg", "query", key + "\\Missing"}).exit_code, 1) << "no such key";
    // Deleting A's only value leaves A as a key with nothing in it, so querying it still succeeds
    // and says so.
    ASSERT_EQ(device.cedev({"reg", "delete", key + "\\A", "X"}).exit_code, 0);
    EXPECT_EQ(device.cedev({"reg", "query", key + "\\A"}).out, "no values or subkeys\n");
}

// The key is set under the full root name but queried as "hklm" with other letter cases, so key
// and value names match whatever their case; the JSON repeats the key as it was asked and lists
// the values sorted by name.
TEST(Registry, SetQueryDeleteThroughCedev) {
    Device device;
    const std::string key = "HKEY_LOCAL_MACHINE\\Software\\Probe";
    ASSERT_EQ(device.cedev({"reg", "set", key, "Name", "REG_SZ", "NRV"}).exit_code, 0);
    // "0x0a" is read as hex, so the stored DWORD is 10.
    ASSERT_EQ(device.cedev({"reg", "set", key, "Delay", "REG_DWORD", "0x0a"}).exit_code, 0);
    // REG_BINARY data is given as comma-separated hex bytes, so "01,ff" stores 2 bytes.
    ASSERT_EQ(device.cedev({"reg", "set", key, "Blob", "REG_BINARY", "01,ff"}).exit_code, 0);
    EXPECT_EQ(device.json({"reg", "query", "hklm\\SOFTWARE\\probe"}),
              nlohmann::json::parse(R"({"version": 1, "key": "hklm\\SOFTWARE\\probe", "subkeys": [], "values": [)"
                                    R"({"name": "Blob", "type": "REG_BINARY", "size": 2, "data": "01ff", "hex": "01ff"}, )"
                                    R"({"name": "Delay", "type": "REG_DWORD", "size": 4, "data": 10, "hex": "0a000000"}, )"
                                    R"({"name": "Name", "type": "REG_SZ", "size": 8, "data": "NRV", "hex": "4e00520056000000"}]})"));
    // Deleted by the name "delay", which matches the value "Delay".
    ASSERT_EQ(device.cedev({"reg", "delete", key, "delay"}).exit_code, 0);
    CommandResult gone = device.cedev({"reg", "query", key, "Delay"});
    EXPECT_EQ(gone.exit_code, 1);
    EXPECT_NE(gone.err.find("not found: ERROR_FILE_NOT_FOUND (2)"), std::string::npos) << gone.err;
    // Without a value name, reg delete removes the whole key.
    ASSERT_EQ(device.cedev({"reg", "delete", key}).exit_code, 0);
    EXPECT_EQ(device.cedev({"reg", "query", key}).exit_code, 1);
}

TEST(Registry, ExportImportIntoANewRootExportsTheSameText) {
    Device first;
    // The file covers CRLF line ends, a comment, the default value "@", a multi-string split over
    // a line with a trailing backslash, escaped quotes and backslashes, non-ASCII text and a
    // dword.
    std::ofstream(first.root() / "extra.reg")
        << "Windows Registry Editor Version 5.00\r\n\r\n; a comment\r\n[HKEY_LOCAL_MACHINE\\Software\\Vendor]\r\n"
        << "@=\"default\"\r\n\"Multi\"=hex(7):41,00,00,00,42,00,00,00,\\\r\n  00,00\r\n\"Text\"=\"a \\\"quoted\\\" \\\\ path 设置\"\r\n"
        << "\"Count\"=dword:0000002a\r\n";
    CommandResult imported = first.cedev({"reg", "import", (first.root() / "extra.reg").string()});
    ASSERT_EQ(imported.exit_code, 0) << imported.err;
    CommandResult exported = first.cedev({"reg", "export"});
    ASSERT_EQ(exported.exit_code, 0);
    EXPECT_NE(exported.out.find("\"Count\"=dword:0000002a"), std::string::npos) << exported.out;
    EXPECT_NE(exported.out.find("@=\"default\""), std::string::npos) << exported.out;

    // A fresh device imports the whole export; exporting it again must give the same text, so
    // export followed by import changes nothing.
    Device second;
    std::ofstream(second.root() / "all.reg") << exported.out;
    ASSERT_EQ(second.cedev({"reg", "import", (second.root() / "all.reg").string()}).exit_code, 0);
    EXPECT_EQ(second.cedev({"reg", "export"}).out, exported.out);
    // a halted device's hive holds its whole registry: the journal is folded into it at halt
    ASSERT_EQ(second.cedev({"halt"}).exit_code, 0);
    EXPECT_EQ(read_file(second.root() / "registry.reg"), exported.out);
    // 32 bytes is the size of the journal with nothing after its header, so no changes are still
    // waiting in it after the halt.
    EXPECT_EQ(std::filesystem::file_size(second.root() / "registry.journal"), 32u) << "the journal holds more than its header";
}

TEST(Registry, BrokenHiveStopsBootAndIsLeftAsItIs) {
    // Booted and halted here on purpose, so the hive can be overwritten while the device is down.
    Device device(false);
    ASSERT_EQ(device.cedev({"boot"}).exit_code, 0);
    ASSERT_EQ(device.cedev({"halt"}).exit_code, 0);
    // The fourth line has an invalid hex byte.
    std::string broken = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software]\n\"x\"=hex:zz\n";
    std::ofstream(device.root() / "registry.reg") << broken;
    CommandResult boot = device.cedev({"boot"});
    EXPECT_EQ(boot.exit_code, 1);
    EXPECT_NE(boot.err.find("registry.reg, line 4: "), std::string::npos) << boot.err;
    // A failed boot must not rewrite or repair the hive; its bytes stay as written.
    EXPECT_EQ(read_file(device.root() / "registry.reg"), broken);
    // ps fails when no server is running.
    EXPECT_NE(device.cedev({"ps"}).exit_code, 0) << "the device must not be running";
}

TEST(Registry, ImportOfABadFileChangesNothing) {
    Device device;
    std::string before = device.cedev({"reg", "export"}).out;
    std::ofstream(device.root() / "bad.reg") << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\New]\n\"ok\"=dword:1\n\"bad\"=dword:xyz\n";
    CommandResult r = device.cedev({"reg", "import", (device.root() / "bad.reg").string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("bad.reg, line 5: "), std::string::npos) << r.err;
    EXPECT_EQ(device.cedev({"reg", "export"}).out, before);
}

// Two programs write 1000 values each while the server is killed partway through; after a new boot
// every value whose call returned success is there.
TEST(Registry, AcknowledgedValuesSurviveKill9OfTheServer) {
    Device device;
    // The server's pid is read before the writers start, so it can be killed later.
    pid_t server = server_pid(device);
    ASSERT_GT(server, 0);
    HostProcess a({Device::program_file("regwriter").string(), "a 1000"}, device.env());
    HostProcess b({Device::program_file("regwriter").string(), "b 1000"}, device.env());
    // Each output line is one write that returned success, so the line count is the number of
    // acknowledged writes.
    auto acknowledged = [](HostProcess &p) {
        const std::string &out = p.poll_output();
        return static_cast<size_t>(std::count(out.begin(), out.end(), '\n'));
    };
    // Waiting for at least 150 from each writer makes the kill land while both are still writing.
    ASSERT_TRUE(wait_until([&] { return acknowledged(a) >= 150 && acknowledged(b) >= 150; }))
        << "writers made no progress: " << a.poll_output().size() << " " << b.poll_output().size();
    ASSERT_EQ(kill(server, SIGKILL), 0);
    // The exit codes are ignored, because the writers fail once the server is gone.
    a.wait();
    b.wait();
    std::set<std::string> expected;
    for (HostProcess *p : {&a, &b}) {
        std::istringstream lines(p->out());
        std::string ok, name;
        while (lines >> ok >> name) expected.insert(name);
    }
    // If all 2000 were acknowledged, the kill came after the work was done and proves nothing.
    ASSERT_LT(expected.size(), 2000u) << "the kill came too late to test anything";

    ASSERT_EQ(device.cedev({"boot"}).exit_code, 0);
    std::set<std::string> listed;
    for (const nlohmann::json &value : device.reg_values("HKLM\\Software\\Test")) listed.insert(value["name"]);
    // Only the acknowledged names must be present; values that were written but not acknowledged
    // may show up too.
    for (const std::string &name : expected) EXPECT_TRUE(listed.count(name)) << name << " was acknowledged but lost";
}

// A hive changed by a person while the device was down after a kill -9, its journal still holding
// changes made to the hive before: the boot refuses with one line rather than apply them to a hive
// they were not made on; once the journal is moved away the device boots with the hive as edited.
TEST(Registry, AJournalOfAnotherHiveStopsBootUntilMovedAway) {
    Device device;
    // two batches: the key created, then the value set
    ASSERT_EQ(device.cedev({"reg", "set", "HKLM\\Software\\Kept", "Last", "REG_DWORD", "7"}).exit_code, 0);
    pid_t server = server_pid(device);
    ASSERT_EQ(kill(server, SIGKILL), 0);
    // kill with signal 0 only checks whether the process exists, so the hive is not edited until
    // the server is gone.
    ASSERT_TRUE(wait_until([&] { return kill(server, 0) != 0; }));
    const std::filesystem::path hive = device.root() / "registry.reg", journal = device.root() / "registry.journal";
    // Appending to the hive makes it differ from the hive the journal was written against.
    std::ofstream(hive, std::ios::app) << "[HKEY_LOCAL_MACHINE\\Software\\Edited]\n\"ByHand\"=dword:00000001\n";
    CommandResult boot = device.cedev({"boot"});
    EXPECT_EQ(boot.exit_code, 1);
    EXPECT_EQ(boot.err, "cedev: cannot boot " + device.root().string() + ": " + hive.string() + ": its journal " +
                            journal.string() + " holds 2 batches of changes made to another hive (was it changed while "
                            "the device was down?); move the journal away to boot with the hive as it is, or put the "
                            "hive back\n");
    std::filesystem::rename(journal, device.root() / "journal.kept");
    ASSERT_EQ(device.cedev({"boot"}).exit_code, 0);
    EXPECT_EQ(device.cedev({"reg", "query", "HKLM\\Software\\Edited", "ByHand"}).exit_code, 0);
    // Kept/Last existed only in the moved journal, so it is gone after the boot.
    EXPECT_EQ(device.cedev({"reg", "query", "HKLM\\Software\\Kept", "Last"}).exit_code, 1);
}

// While a save of the hive is held up (fault registry.save), the programs' writes wait for it and
// queries are answered from the hive as saved; once the save goes on, every write lands.
TEST(Registry, QueriesAreAnsweredWhileASaveIsHeldUp) {
    Device device;
    ASSERT_EQ(device.cedev({"reg", "set", "HKLM\\Software\\Held", "Before", "REG_DWORD", "1"}).exit_code, 0);
    // With this fault set, every save of the hive waits until the fault is cleared.
    ASSERT_EQ(device.cedev({"fault", "set", "registry.save"}).exit_code, 0);
    HostProcess a({Device::program_file("regwriter").string(), "a 3"}, device.env());
    // b starts only after a's save is seen waiting in the log, so b's writes queue behind a save
    // that is held up.
    ASSERT_TRUE(wait_until([&] { return device.log().find("registry: a save waits while fault registry.save is set") !=
                                        std::string::npos; }))
        << device.log();
    HostProcess b({Device::program_file("regwriter").string(), "b 3"}, device.env());

    // A value saved before the fault can still be read while the save is held up.
    EXPECT_EQ(device.reg_values("HKLM\\Software\\Held", "Before"),
              nlohmann::json::parse(R"([{"name": "Before", "type": "REG_DWORD", "size": 4, "data": 1, "hex": "01000000"}])"));
    // The Test key is created only by the held writes, so until they are saved the query finds no
    // such key.
    CommandResult unsaved = device.cedev({"reg", "query", "HKLM\\Software\\Test"});
    EXPECT_EQ(unsaved.exit_code, 1) << "a write is seen before the hive holds it: " << unsaved.out;
    EXPECT_FALSE(on_disk(device, "a0000")) << "a write held up is on disk";
    // No output means no write has returned success yet.
    EXPECT_EQ(a.poll_output(), "") << "a write was acknowledged before its save";
    EXPECT_EQ(b.poll_output(), "") << "a write was acknowledged before its save";

    // Clearing the fault lets the held save go on, and the waiting writes complete.
    ASSERT_EQ(device.cedev({"fault", "clear", "registry.save"}).exit_code, 0);
    EXPECT_EQ(a.wait(), 0) << a.out();
    EXPECT_EQ(b.wait(), 0) << b.out();
    std::set<std::string> listed;
    for (const nlohmann::json &value : device.reg_values("HKLM\\Software\\Test")) listed.insert(value["name"]);
    // All three writes from each program must land.
    EXPECT_EQ(listed, (std::set<std::string>{"a0000", "a0001", "a0002", "b0000", "b0001", "b0002"}));
}

}  // namespace
}  // namespace ce::test
