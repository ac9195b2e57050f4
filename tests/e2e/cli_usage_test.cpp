// cedev's command line as a person or a script meets it: global options before or after the command,
// usage errors that exit 2 in one line naming the help and the nearest command, help, the manual page
// and the bash completion made from the same tables, a view that refuses at once without a desktop, no
// escape codes for a pipe or a dumb terminal, `wait --text` finding a text inside a longer one, and the
// README's examples.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "device_fixture.h"
#include "panel.h"

namespace ce::test {
namespace {

std::vector<std::string> cedev_args(std::vector<std::string> args) {
    args.insert(args.begin(), kCedevPath);
    return args;
}

// The listed commands, as the help's "commands:" part names them ("  NAME ...").
std::vector<std::string> listed_commands() {
    const std::string help = run_command({kCedevPath, "help"}).out;
    std::vector<std::string> names;
    size_t at = help.find("\ncommands:\n");
    for (; at != std::string::npos; at = help.find('\n', at + 1)) {
        if (help.compare(at + 1, 2, "  ") || !std::islower(static_cast<unsigned char>(help[at + 3]))) continue;
        names.push_back(help.substr(at + 3, help.find_first_of(" \n", at + 3) - at - 3));
    }
    return names;
}

TEST(CliUsage, GlobalOptionsStandBeforeOrAfterTheCommand) {
    Device device;
    const std::string root = device.root().string();
    const CommandResult reference = run_command(cedev_args({"pointer", "--root", root}));
    ASSERT_EQ(reference.exit_code, 0) << reference.err;
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
             {"--root", root, "pointer"}, {"--root=" + root, "pointer"}, {"pointer", "--root=" + root},
             {"--json", "--root", root, "pointer"}}) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        const CommandResult r = run_command(cedev_args(args));
        EXPECT_EQ(r.exit_code, 0) << r.err;
        if (args[0] != "--json") {
            EXPECT_EQ(r.out, reference.out);
        }
    }
    // after "--" a word is the command's, whatever it starts with: the program named "--root"
    const CommandResult verbatim = run_command(cedev_args({"run", "--root", root, "--", "--root"}));
    EXPECT_EQ(verbatim.exit_code, 1);
    EXPECT_NE(verbatim.err.find("\\Windows\\--root.exe"), std::string::npos) << verbatim.err;
    // a usage error is 2, a failure of the work 1
    const CommandResult none = run_command(cedev_args({"ps", "--root", (device.root() / "none").string()}));
    EXPECT_EQ(none.exit_code, 1);
    EXPECT_EQ(none.err.rfind("cedev: no device is running at ", 0), 0u) << none.err;
}

TEST(CliUsage, UsageErrorsExitTwoWithOneLineNamingTheHelp) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"boto"}, "no command 'boto'; did you mean 'boot'? (see cedev help)"},
        {{"WINDWOS"}, "no command 'WINDWOS'; did you mean 'windows'? (see cedev help)"},
        {{"accuarcy"}, "no command 'accuarcy'; did you mean 'accuracy'? (see cedev help)"},
        {{"xyzzy"}, "no command 'xyzzy' (see cedev help)"},
        {{"help", "shoot"}, "no command 'shoot'; did you mean 'shot'? (see cedev help)"},
        {{"--bogus"}, "unknown option '--bogus' (see cedev help)"},
        {{"--root"}, "--root needs a folder (see cedev help)"},
        {{"--root", "/tmp"}, "missing COMMAND (see cedev help)"},
        {{"ps", "--root"}, "--root needs a folder (see cedev help)"},
        {{"ps", "--bogus"}, "unknown option '--bogus' (see cedev help ps)"},
        {{"ps", "extra"}, "unexpected argument 'extra' (see cedev help ps)"},
        {{"touch", "1"}, "missing Y (see cedev help touch)"},
        {{"raw", "--count"}, "--count needs a value (see cedev help raw)"},
        {{"raw", "--count", "x"}, "bad --count 'x': 1 or more points (see cedev help raw)"},
        {{"wait", "--text", "a", "--timeout", "soon"}, "bad --timeout 'soon': give seconds from 0 to 86400 (see cedev help wait)"},
        {{"wait"}, "give one of --window TITLE, --gone TITLE, --text TEXT (see cedev help wait)"},
        {{"ioctl", "NRV1:"}, "missing CODE (see cedev help ioctl)"},
        {{"view", "--scale", "0"}, "bad --scale '0': 1 to 16 (see cedev help view)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[0]);
        // the device is never reached: each is refused before
        const CommandResult r = run_command(cedev_args(c.args), {"CE_ROOT=/nonexistent", "SDL_VIDEODRIVER=offscreen"});
        EXPECT_EQ(r.exit_code, 2) << r.err;
        EXPECT_EQ(r.err, "cedev: " + c.err + "\n");
        EXPECT_EQ(r.out, "");
    }
}

TEST(CliUsage, HelpListsTheTablesAndEachCommand) {
    const CommandResult help = run_command({kCedevPath, "help"});
    EXPECT_EQ(help.exit_code, 0);
    for (const std::string &name : panel::profile_names())
        EXPECT_NE(help.out.find("  " + name + ": "), std::string::npos) << name << " in:\n" << help.out;
    for (const char *text : {"device.open", "gdi.surface", "driver.ioctl.<code in hex>", "ESC, ESCAPE, ENTER",
                             "--root DIR", "-V, --version", "2 a usage error"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text << " in:\n" << help.out;
    const std::vector<std::string> listed = listed_commands();
    for (const char *name : {"boot", "ioctl", "version", "help"})
        EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name << " in:\n" << help.out;
    for (const char *hidden : {"serve", "manpage", "completion"})
        EXPECT_EQ(std::find(listed.begin(), listed.end(), hidden), listed.end()) << hidden << " is the tool's own";
    // one command's help, asked for each way
    for (const std::vector<std::string> &args :
         std::vector<std::vector<std::string>>{{"help", "raw"}, {"raw", "--help"}, {"raw", "-h"}, {"--help", "raw"}}) {
        const CommandResult raw = run_command(cedev_args(args));
        EXPECT_EQ(raw.exit_code, 0);
        EXPECT_EQ(raw.out.rfind("usage: cedev raw [--count N] [--json]", 0), 0u) << raw.out;
        EXPECT_EQ(raw.out.find("boot"), std::string::npos) << "one command's help only: " << raw.out;
    }
    EXPECT_EQ(run_command({kCedevPath, "-h"}).out, help.out);
    for (const char *flag : {"--version", "-V"}) {
        const CommandResult version = run_command({kCedevPath, flag});
        EXPECT_EQ(version.exit_code, 0);
        EXPECT_EQ(version.out.rfind("cedev ", 0), 0u) << version.out;
    }
    // no command at all: the help, on stderr, as a usage error
    const CommandResult bare = run_command({kCedevPath});
    EXPECT_EQ(bare.exit_code, 2);
    EXPECT_EQ(bare.err, help.out);
}

// What the hidden `cedev COMMAND` prints, into file; the build made the same beside cedev, under
// file's name.
void write_generated(const char *command, const std::filesystem::path &file) {
    const CommandResult made = run_command({kCedevPath, command});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    std::ofstream(file) << made.out;
    EXPECT_EQ(read_file(std::filesystem::path(kCedevPath).parent_path() / file.filename()), made.out)
        << "the build's " << file.filename();
}

TEST(CliUsage, ManualPageIsCleanRoffNamingEveryCommand) {
    Device device(false);
    const std::filesystem::path page = device.root() / "cedev.1";
    ASSERT_NO_FATAL_FAILURE(write_generated("manpage", page));
    const CommandResult groff = run_command({"/usr/bin/groff", "-man", "-ww", "-z", page.string()});
    EXPECT_EQ(groff.exit_code, 0);
    EXPECT_EQ(groff.err, "") << "groff's warnings";
    const CommandResult man = run_command({"/usr/bin/man", "--warnings", "-l", page.string()}, {"MANWIDTH=80"});
    EXPECT_EQ(man.exit_code, 0);
    EXPECT_EQ(man.err, "") << "man's warnings";
    for (const std::string &name : listed_commands())
        EXPECT_NE(man.out.find("       " + name), std::string::npos) << name << " in:\n" << man.out;
    for (const char *text : {"EXIT STATUS", "CE_ROOT", "--root DIR"})
        EXPECT_NE(man.out.find(text), std::string::npos) << text << " in:\n" << man.out;
}

// The completion sourced in bash, asked as bash asks it: the words so far, the one being completed last.
TEST(CliUsage, BashCompletionOffersCommandsOptionsAndTheTablesNames) {
    Device device(false);
    const std::filesystem::path script = device.root() / "cedev.bash";
    ASSERT_NO_FATAL_FAILURE(write_generated("completion", script));
    const std::string panel = panel::profile_names().front();
    struct Case {
        std::string line;  // the words typed, the last one being completed
        std::string offered;
    } cases[] = {
        {"cedev bo", "boot"},
        {"cedev --root /tmp w", "windows wait"},
        {"cedev se", ""},  // a command of the tool itself is not offered
        {"cedev boot --pa", "--panel"},
        {"cedev ps --", "--json --root --help --version"},
        {"cedev boot --panel " + panel, panel},
        {"cedev demo --panel al", "all"},
        {"cedev fault s", "set"},
        {"cedev fault set device.o", "device.open"},
        {"cedev key ESC", "ESC ESCAPE"},
        {"cedev reg im", "import"},
        {"cedev help win", "windows"},
        {"cedev wait --window X --ti", "--timeout"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const std::string program = "source '" + script.string() + "'; read -ra COMP_WORDS <<< \"$LINE\"; " +
                                    "[[ $LINE == *' ' ]] && COMP_WORDS+=(''); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); " +
                                    "_cedev; echo \"${COMPREPLY[*]}\"";
        const CommandResult r = run_command({"/bin/bash", "--norc", "-c", program}, {"LINE=" + c.line});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, c.offered + "\n") << r.err;
    }
    const CommandResult registered =
        run_command({"/bin/bash", "--norc", "-c", "source '" + script.string() + "'; complete -p cedev"});
    EXPECT_EQ(registered.out, "complete -o default -F _cedev cedev\n") << registered.err;
}

TEST(CliUsage, ViewWithoutADesktopRefusesAtOnce) {
    Device device;
    const auto start = std::chrono::steady_clock::now();
    const CommandResult r = run_command({"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER", kCedevPath,
                                         "view", "--root", device.root().string()},
                                        {}, std::chrono::seconds(20));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "cedev: no desktop to show the view on: neither DISPLAY nor WAYLAND_DISPLAY is set\n");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// A demo whose device cannot boot (its root is a file) ends at its first step: that step's line
// is all the progress, and shows whether escape codes were written.
TEST(CliUsage, ProgressWritesEscapeCodesOnlyToATerminalThatTakesThem) {
    Device device(false);
    const std::filesystem::path file = device.root() / "a-file";
    std::ofstream(file) << "not a folder";
    const std::string demo = std::string(kCedevPath) + " demo --root " + file.string() + " --out " +
                             (device.root() / "out").string();
    struct Case {
        const char *how;
        std::vector<std::string> argv;
        std::string term;
        bool escapes;
    } cases[] = {
        {"a pipe", {"/bin/sh", "-c", demo}, "TERM=xterm", false},
        {"a dumb terminal", {"/usr/bin/script", "-qec", demo, "/dev/null"}, "TERM=dumb", false},
        {"a terminal without TERM", {"/usr/bin/script", "-qec", demo, "/dev/null"}, "TERM=", false},
        {"a terminal", {"/usr/bin/script", "-qec", demo, "/dev/null"}, "TERM=xterm", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        const CommandResult r = run_command(c.argv, {c.term});
        EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
        EXPECT_NE(r.out.find(" 1 "), std::string::npos) << "the first step's line: " << r.out;
        EXPECT_EQ(r.out.find('\x1b') != std::string::npos, c.escapes) << r.out;
    }
}

TEST(CliUsage, WaitForTextFindsItInsideALongerText) {
    Device device;
    DialogRun loader(device, "NrvusbLoader", "NRVTouch Driver Loader");
    EXPECT_EQ(device.cedev({"wait", "--text", "success", "--timeout", "0.2"}).exit_code, 1) << "not shown yet";
    constexpr int kLoad = 1000;
    loader.press(kLoad);
    for (const char *text : {"success", "[NRV] success!", "Load driver [NRV] success!"}) {
        const CommandResult r = device.cedev({"wait", "--text", text, "--timeout", "20"});
        EXPECT_EQ(r.exit_code, 0) << text << ": " << r.err;
    }
    const CommandResult longer = device.cedev({"wait", "--text", "Load driver [NRV] success!!", "--timeout", "0.2"});
    EXPECT_EQ(longer.exit_code, 1);
    EXPECT_EQ(longer.err, "cedev: timed out after 0.20 s waiting for text 'Load driver [NRV] success!!'\n");
    EXPECT_EQ(loader.box(), "Load driver [NRV] success! | OK");
}

// The README's `cedev version PROGRAM` works as shown: the program it names has a version resource.
TEST(CliUsage, ReadmesVersionExampleWorks) {
    // this file's name as the compiler was given it: relative to the build folder, the image's parent
    std::filesystem::path source = __FILE__;
    if (source.is_relative()) source = std::filesystem::path(kImageDir).parent_path() / source;
    std::ifstream readme(source.parent_path() / "../../README.md");
    ASSERT_TRUE(readme) << "no README.md beside the tests";
    int examples = 0;
    for (std::string line; std::getline(readme, line);) {
        if (!line.starts_with("cedev version ")) continue;
        const std::string program = line.substr(14, line.find(' ', 14) - 14);
        const CommandResult r = run_command({kCedevPath, "version", program}, {"CE_ROOT=/nonexistent"});
        EXPECT_EQ(r.exit_code, 0) << line << ": " << r.err;
        ++examples;
    }
    EXPECT_GT(examples, 0) << "the README shows no `cedev version` example";
}

}  // namespace
}  // namespace ce::test
