// `cedev version` on this test program's file, from the host and from a device's \Windows.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Exit code and the combined standard output and error of one cedev run.
struct Outcome {
    int exit_code;
    std::string out;
};

// Runs the cedev binary at CEDEV_PATH through the shell with stderr merged into stdout, so error
// messages can be compared exactly; the exit code is -1 when popen fails or the process did not
// exit normally.
Outcome cedev(const std::string &arguments) {
    const std::string command = std::string(CEDEV_PATH) + " " + arguments + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return {-1, "popen failed"};
    std::string out;
    char buffer[4096];
    // Reads in 4096-byte chunks until fread returns 0, at end of output.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Path of this test program, whose own version resource supplies the expected values.
std::string self() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

TEST(CedevVersion, PrintsFixedVersionsAndStrings) {
    const Outcome run = cedev("version " + self());
    ASSERT_EQ(run.exit_code, 0) << run.out;
    // Each line is searched for anywhere in the output, so the order of lines and any extra lines
    // do not matter.
    for (const char *line : {"  file version       1.0.0.1\n", "  product version    1.0.0.1\n", "  strings 080404b0:\n",
                             "    CompanyName        NORVO\n", "    FileDescription    资源测试\n",
                             "    ProductVersion     5.0.0.1\n", "  translation        language 0x0804, code page 1200\n"}) {
        EXPECT_NE(run.out.find(line), std::string::npos) << "missing line \"" << line << "\" in:\n" << run.out;
    }
}

TEST(CedevVersion, JsonForScripts) {
    const Outcome run = cedev("version --json " + self());
    ASSERT_EQ(run.exit_code, 0) << run.out;
    // Parses without exceptions; output that is not JSON yields a discarded value, reported below
    // together with the raw text.
    const nlohmann::json got = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_FALSE(got.is_discarded()) << "no JSON: " << run.out;
    const nlohmann::json want = nlohmann::json::parse(R"({
        "version": 1,
        "fixed": {"file_version": "1.0.0.1", "product_version": "1.0.0.1", "flags_mask": "0x0000003f",
                  "flags": "0x00000000", "os": "0x00050000", "type": "0x00000001", "subtype": "0x00000000"},
        "string_tables": [{"block": "080404b0", "strings": {"CompanyName": "NORVO", "FileDescription": "资源测试",
                           "FileVersion": "5.0.0.1", "InternalName": "resource_tests", "ProductName": "NRVTouch",
                           "ProductVersion": "5.0.0.1"}}],
        "translations": [{"language": 2052, "code_page": 1200}]})");
    // Only the keys of want are compared; the file key is checked just for its type because it
    // holds the path of this program.
    for (const auto &[key, value] : want.items()) EXPECT_EQ(got[key], value) << key << " in " << run.out;
    EXPECT_TRUE(got["file"].is_string()) << run.out;
}

TEST(CedevVersion, ReadsAProgramOfADeviceWithoutRunningIt) {
    // The process id in the directory name keeps concurrent runs apart; its fs/Windows folder is
    // read as the device's \Windows.
    const std::filesystem::path root = std::filesystem::temp_directory_path() / ("cedev_version." + std::to_string(getpid()));
    std::filesystem::create_directories(root / "fs" / "Windows");
    std::filesystem::copy_file(self(), root / "fs" / "Windows" / "Probe.exe");
    // A bare name is looked up as \Windows\<name>.exe under the given root, as both the printed
    // path and the error show.
    const Outcome run = cedev("version Probe --root " + root.string());
    EXPECT_EQ(run.exit_code, 0) << run.out;
    // rfind at position 0 checks that the output begins with the device path.
    EXPECT_EQ(run.out.rfind("\\Windows\\Probe.exe\n", 0), 0u) << run.out;
    const Outcome missing = cedev("version Absent --root " + root.string());
    EXPECT_EQ(missing.exit_code, 1) << missing.out;
    EXPECT_EQ(missing.out, "cedev: no file \\Windows\\Absent.exe on the device at " + root.string() + "\n");
    // Only EXPECT checks precede this, so the directory is removed even when a check fails.
    std::filesystem::remove_all(root);
}

TEST(CedevVersion, AProgramWithoutResourcesIsOneLineError) {
    // cedev's own file serves as a program with no resource section.
    const Outcome run = cedev(std::string("version ") + CEDEV_PATH);
    EXPECT_EQ(run.exit_code, 1) << run.out;
    EXPECT_EQ(run.out, "cedev: " + std::string(CEDEV_PATH) + " has no resources: no section .ce_resources\n");
}

}  // namespace
