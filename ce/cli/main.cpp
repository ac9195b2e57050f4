// cedev's entry: the global options and the command are read here (CLI11), wherever the options
// stand; each command reads its own words.
#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "cli.h"
#include "commands.h"
#include "image.h"

namespace ce::cli {

namespace {

using namespace std::string_literals;

// The table that the help, the manual and the completion are built from. An entry with a null
// usage (serve, session, manpage, completion) still runs but is left out of usage() and the
// manual. help is the only entry with no function, so run() sends it to help().
constexpr Command kCommands[] = {
    {"boot", cmd_boot, "boot [--screen WxH] [--panel NAME]",
     "create the device if needed and start it; panel profiles:\n{panels}"},
    {"serve", cmd_serve, nullptr, nullptr},
    {"session", cmd_session, nullptr, nullptr},
    {"halt", cmd_halt, "halt", "stop the device (its registry stays)"},
    {"ps", cmd_ps, "ps [--json]", "list the device's processes"},
    {"run", cmd_run, "run [--wait] PROGRAM [ARGS]",
     "start \\Windows\\PROGRAM.exe or a device path;\nwith --wait, exit with the program's exit code"},
    {"reg", cmd_reg,
     "reg export [KEY] | import FILE | query KEY [VALUE] [--json] | set KEY VALUE TYPE DATA | delete KEY [VALUE]",
     "export: print the registry, or one key, as .reg text\n"
     "import: merge a .reg file into the registry\n"
     "query: a key's values and subkeys, or one value\n"
     "set: TYPE is REG_SZ, REG_DWORD or REG_BINARY (hex)\n"
     "KEY is like HKLM\\Drivers\\Foo or HKEY_LOCAL_MACHINE\\Drivers\\Foo"},
    {"device", cmd_device, "device list [--json] | activate KEY | deactivate NAME",
     "list: the active stream devices\nactivate: load the driver a key below HKLM names\n"
     "deactivate: unload it (NAME such as NRV1:)"},
    {"ioctl", cmd_ioctl, "ioctl DEVICE CODE [--in HEX] [--out N] [--sleep MS] [CODE ...] [--json]",
     "requests to a stream device, made in order on one handle opened for them all\n"
     "(a capture armed by one is read by the next); each request's --in and --out\n"
     "follow its CODE; --sleep MS waits before its request. Exit 1 when one fails.\n"
     "The control codes of NRV1: (shared/touchdrv.h):\n{ioctls}"},
    {"raw", cmd_raw, "raw [--count N] [--json]",
     "the touch panel's raw points as they arrive, through the driver's capture:\n"
     "x, y and the screen point the touch came from when the panel's profile knows\n"
     "it; until N points (all when not given) or Ctrl+C"},
    {"log", cmd_log, "log [--json] [--clear]", "every request the drivers received, in order"},
    {"fault", cmd_fault, "fault set NAME | clear [NAME] | list", "make a platform call fail:\n{faults}"},
    {"touch", cmd_touch, "touch X Y [--hold MS]", "a finger on the panel at screen X, Y"},
    {"pointer", cmd_pointer, "pointer [--json]", "where the pointer is, and whether it is shown"},
    {"accuracy", cmd_accuracy, "accuracy [--grid N] [--picture FILE.png] [--json]",
     "on a calibrated device: touches an N x N grid (5) from 5% to 95% of the screen\n"
     "and reports where the pointer landed: the mean, 95th percentile and largest\n"
     "error in pixels and where the largest is; --picture draws an arrow for each touch"},
    {"windows", cmd_windows, "windows [--json]", "the top-level windows, top first, with their children"},
    {"click", cmd_click, "click X Y", "a mouse click at a screen point"},
    {"key", cmd_key, "key NAME [--down|--up]",
     "a key to the foreground window: {keys}, digits, letters"},
    {"type", cmd_type, "type TEXT", "characters to the foreground window"},
    {"paste", cmd_paste, "paste TEXT",
     "put TEXT on the device's clipboard, then press Ctrl+V on the foreground window"},
    {"wait", cmd_wait, "wait --window T | --gone T | --text T [--timeout S]",
     "until a window titled T is shown, is gone, or a window\nor control shows a text containing T"},
    {"shot", cmd_shot, "shot FILE.png", "the screen, with the pointer when it is shown"},
    {"view", cmd_view, "view [--scale N] [--mouse] [--script FILE]",
     "the screen live in a desktop window (scale: the largest that fits, else N); a\n"
     "left press, drag and release is a finger on the panel (--mouse: the device's\n"
     "mouse), keys and text go to the foreground window; closing it leaves the device\n"
     "running. --script FILE (a file or named pipe) drives the window by lines:\n"
     "press|move|release X Y (window coordinates), key NAME, text TEXT, save FILE.png,\n"
     "title (printed), close"},
    {"demo", cmd_demo, "demo [--panel NAME|all] [--jobs N] [--screen WxH] [--out DIR] [--view] [--keep]",
     "the three programs on a fresh device (a temporary root unless --root), driven as\n"
     "a person would: Load, calibrate, the pointer's error on a 5x5 grid, the\n"
     "settings' delay, a declined calibration, Unload; a picture of each step,\n"
     "contact-sheet.png and index.html in DIR (demo-out); exit 1 when a step fails;\n"
     "--panel all goes N profiles at a time (--jobs, default: the cores), each on its own device"},
    {"version", cmd_version, "version PROGRAM [--json]",
     "the version resource of \\Windows\\PROGRAM.exe, or of a host file when PROGRAM\n"
     "has a /; no device needs to run"},
    {"help", nullptr, "help [COMMAND]", "this help, or one command's"},
    {"manpage", cmd_manpage, nullptr, nullptr},
    {"completion", cmd_completion, nullptr, nullptr},
};


// Opens usage(), and the global options follow straight after its last line.
constexpr const char *kHeader =
    "usage: cedev [--root DIR] COMMAND [ARGS] ...\n"
    "Every command works on the device at --root DIR, else $CE_ROOT, else ./device.\n"
    "cedev --version prints the version; cedev help COMMAND (or cedev COMMAND --help)\n"
    "one command's help. Exit status: 0 done, 1 failed, 2 a usage error.\n\n"
    "global options, before or after the command:\n";

// The full help: the header, one padded line for each global option, then each listed command's
// usage with its text indented beneath.
std::string usage() {
    std::string out = kHeader;
    for (const GlobalOption &option : global_options()) {
        // An option that takes a value shows it after a space, so names "--root" with value "DIR"
        // make "--root DIR".
        std::string names = std::string(option.names) + (option.value ? " "s + option.value : "");
        // Left-aligned in 15 columns, so a 10-character "--root DIR" gets 5 spaces before its
        // text; longer names push the text further right.
        out += fmt::format("  {:<15} {}\n", names, option.text);
    }
    out += "\ncommands:\n";
    for (const Command &command : kCommands) {
        if (!command.usage) continue;
        // Each shown command gets its usage indented two spaces, and its text goes through
        // describe with a six-space prefix.
        out += "  "s + command.usage + "\n" + describe(command.text, "      ");
    }
    return out;
}

// Both `cedev help NAME` and `cedev NAME --help` end here, so the two print the same text.
void print_command_help(const Command &command) {
    std::printf("usage: cedev %s [--root DIR]\n%s", command.usage, describe(command.text, "  ").c_str());
}

// Ends through usage_error on every path; the "did you mean" part is added only when
// nearest_command returns a name.
[[noreturn]] void unknown_command(const std::string &name) {
    std::optional<std::string> nearest = nearest_command(name);
    usage_error("no command '" + name + "'" + (nearest ? "; did you mean '" + *nearest + "'?" : ""));
}

// Runs `cedev help [COMMAND]` and takes at most one word. With no word it prints the full usage to
// stdout with status 0; an unknown name ends as a usage error.
int help(Args &args) {
    std::optional<std::string> name = args.next_optional();
    args.done();
    if (!name) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    const Command *command = find_command(*name);
    if (!command) unknown_command(*name);
    print_command_help(*command);
    return 0;
}

// What the command line asks for once CLI11 has read it.
struct Request {
    // Set only when --root appears; an empty string is kept here and rejected later in run().
    std::optional<std::string> root;
    bool help = false;
    bool version = false;
    // Points into kCommands; stays null when no subcommand was named.
    const Command *command = nullptr;
    std::vector<std::string> words;  // the command's own, in the order given
};

// The global options on the tool and on each command, so that they are read before or after it.
void add_global_options(CLI::App &app, Request &request) {
    // The callback writes into the one shared Request, so --root given on the tool or on any
    // subcommand lands in the same field.
    app.add_option_function<std::string>("--root", [&request](const std::string &dir) { request.root = dir; });
    app.add_flag("-h,--help", request.help);
    app.add_flag("-V,--version", request.version);
}

// The words after a "--" are the command's as they stand, options or not.
Request read_command_line(std::vector<std::string> words) {
    Request request;
    // Everything from the first "--" on, the marker included, is cut off before CLI11 sees it and
    // appended to the command's words unparsed.
    auto marker = std::find(words.begin(), words.end(), "--");
    std::vector<std::string> verbatim(marker, words.end());
    words.erase(marker, words.end());

    CLI::App app("cedev");
    // CLI11's own help flag is removed so that -h/--help only sets request.help, and run() decides
    // what to print.
    app.set_help_flag();
    // Unknown options and extra words are collected in remaining() instead of failing, because
    // each command reads its own options later.
    app.allow_extras();
    // Zero or one subcommand, so `cedev --version` alone parses.
    app.require_subcommand(0, 1);
    add_global_options(app, request);
    // Every command is also a subcommand that accepts the global options, which lets --root,
    // --help and --version stand after the command's name.
    for (const Command &command : kCommands) {
        CLI::App *sub = app.add_subcommand(command.name);
        sub->allow_extras();
        add_global_options(*sub, request);
    }
    // CLI11's parse of a vector takes the arguments in reverse order, last word first.
    std::reverse(words.begin(), words.end());
    try {
        app.parse(words);
    } catch (const CLI::ArgumentMismatch &) {
        usage_error("--root needs a folder");
    } catch (const CLI::ParseError &error) {
        usage_error(error.what());
    }
    // The words the tool level did not consume: anything before the command that was not a global
    // option.
    std::vector<std::string> before = app.remaining();
    std::vector<CLI::App *> chosen = app.get_subcommands();
    // A leftover is allowed only when a command was chosen and the first leftover is an option.
    // `cedev --json ps` passes --json on to ps, while `cedev foo ps` fails on foo.
    if (!before.empty() && (chosen.empty() || !before.front().starts_with("-"))) {
        // With no command, a leading dash means an unknown option; otherwise the first leftover
        // word is taken for a misspelt command.
        if (before.front().starts_with("-")) usage_error("unknown option '" + before.front() + "'");
        unknown_command(before.front());
    }
    if (!chosen.empty()) {
        // Matched by name, so that request.command points at the table entry and not at CLI11's
        // subcommand.
        for (const Command &command : kCommands)
            if (chosen.front()->get_name() == command.name) request.command = &command;
        // Leftovers from before the command come first, then the subcommand's own extras, so the
        // words keep the order they were typed in.
        request.words = before;
        for (const std::string &word : chosen.front()->remaining()) request.words.push_back(word);
    }
    // In `cedev -- x` no command is named to take the verbatim words.
    if (!verbatim.empty() && !request.command) usage_error("missing COMMAND before '--'");
    request.words.insert(request.words.end(), verbatim.begin(), verbatim.end());
    return request;
}

// Works in a fixed order: --version wins over everything, then --help, then the command. --root is
// checked only for a command that actually runs.
int run(const Request &request) {
    if (request.version) {
        std::printf("cedev %s\nimage %s\n", CE_VERSION, image_location().c_str());
        return 0;
    }
    // --help with no command, or on a hidden command that has no usage to show, prints the full
    // usage instead.
    if (request.help && (!request.command || !request.command->usage)) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    if (!request.command) usage_error("missing COMMAND");
    if (request.help) {
        print_command_help(*request.command);
        return 0;
    }
    // `--root ''` parses but names no folder.
    if (request.root && request.root->empty()) usage_error("--root needs a folder");
    Args args(request.words, request.command->name, request.root);
    // help is the one entry with no function, so it is dispatched here.
    return request.command->run ? request.command->run(args) : help(args);
}

}  // namespace

// The same table that manual.cpp walks for the manual page and the completion.
std::span<const Command> commands() { return kCommands; }

// With no words at all, the full usage goes to stderr with status 2.
int run_command_line(std::vector<std::string> words) {
    if (words.empty()) {
        std::fputs(usage().c_str(), stderr);
        return 2;
    }
    return run(read_command_line(std::move(words)));
}

}  // namespace ce::cli

// argv[0] is dropped; the rest go on in the order typed.
int main(int argc, char **argv) { return ce::cli::run_command_line(std::vector<std::string>(argv + 1, argv + argc)); }
