#include <cstdio>
#include <cstring>
#include <string_view>

#include "cli.h"
#include "image.h"
#include "kernel/text.h"
#include "panel.h"
#include "server/faults.h"

namespace {

using namespace std::string_literals;

// One command: how it is called and what it does. In the text, {panels}, {faults} and {keys} stand
// for the lists of the tables the code uses (panel profiles, fault switches, key names), so that a
// row added there appears in the help without a word changed here.
struct Command {
    const char *name;
    int (*run)(ce::cli::Args &);
    const char *usage;  // after "cedev "; nullptr: not listed (used by the tool itself)
    const char *text;   // what it does, lines of at most 80 characters
};

constexpr Command kCommands[] = {
    {"boot", ce::cli::cmd_boot, "boot [--screen WxH] [--panel NAME]",
     "create the device if needed and start it; panel profiles:\n{panels}"},
    {"serve", ce::cli::cmd_serve, nullptr, nullptr},
    {"halt", ce::cli::cmd_halt, "halt", "stop the device (its registry stays)"},
    {"ps", ce::cli::cmd_ps, "ps [--json]", "list the device's processes"},
    {"run", ce::cli::cmd_run, "run [--wait] PROGRAM [ARGS]",
     "start \\Windows\\PROGRAM.exe or a device path;\nwith --wait, exit with the program's exit code"},
    {"reg", ce::cli::cmd_reg,
     "reg export [KEY] | import FILE | query KEY [VALUE] [--json] | set KEY VALUE TYPE DATA | delete KEY [VALUE]",
     "export: print the registry, or one key, as .reg text\n"
     "import: merge a .reg file into the registry\n"
     "query: a key's values and subkeys, or one value\n"
     "set: TYPE is REG_SZ, REG_DWORD or REG_BINARY (hex)\n"
     "KEY is like HKLM\\Drivers\\Foo or HKEY_LOCAL_MACHINE\\Drivers\\Foo"},
    {"device", ce::cli::cmd_device, "device list [--json] | activate KEY | deactivate NAME",
     "list: the active stream devices\nactivate: load the driver a key below HKLM names\n"
     "deactivate: unload it (NAME such as NRV1:)"},
    {"ioctl", ce::cli::cmd_ioctl, "ioctl DEVICE CODE [--in HEX] [--out N] [--sleep MS] [CODE ...] [--json]",
     "requests to a stream device, made in order on one handle opened for them all\n"
     "(a capture armed by one is read by the next); each request's --in and --out\n"
     "follow its CODE; --sleep MS waits before its request. Exit 1 when one fails.\n"
     "The control codes of NRV1: (shared/touchdrv.h):\n{ioctls}"},
    {"raw", ce::cli::cmd_raw, "raw [--count N] [--json]",
     "the touch panel's raw points as they arrive, through the driver's capture:\n"
     "x, y and the screen point the touch came from when the panel's profile knows\n"
     "it; until N points (all when not given) or Ctrl+C"},
    {"log", ce::cli::cmd_log, "log [--json] [--clear]", "every request the drivers received, in order"},
    {"fault", ce::cli::cmd_fault, "fault set NAME | clear [NAME] | list", "make a platform call fail:\n{faults}"},
    {"touch", ce::cli::cmd_touch, "touch X Y [--hold MS]", "a finger on the panel at screen X, Y"},
    {"pointer", ce::cli::cmd_pointer, "pointer [--json]", "where the pointer is, and whether it is shown"},
    {"accuracy", ce::cli::cmd_accuracy, "accuracy [--grid N] [--picture FILE.png] [--json]",
     "on a calibrated device: touches an N x N grid (5) from 5% to 95% of the screen\n"
     "and reports where the pointer landed: the mean, 95th percentile and largest\n"
     "error in pixels and where the largest is; --picture draws an arrow for each touch"},
    {"windows", ce::cli::cmd_windows, "windows [--json]", "the top-level windows, top first, with their children"},
    {"click", ce::cli::cmd_click, "click X Y", "a mouse click at a screen point"},
    {"key", ce::cli::cmd_key, "key NAME [--down|--up]",
     "a key to the foreground window: {keys}, digits, letters"},
    {"type", ce::cli::cmd_type, "type TEXT", "characters to the foreground window"},
    {"paste", ce::cli::cmd_paste, "paste TEXT",
     "put TEXT on the device's clipboard, then press Ctrl+V on the foreground window"},
    {"wait", ce::cli::cmd_wait, "wait --window T | --gone T | --text T [--timeout S]",
     "until a window titled T is shown, is gone, or a window shows the text T"},
    {"shot", ce::cli::cmd_shot, "shot FILE.png", "the screen, with the pointer when it is shown"},
    {"view", ce::cli::cmd_view, "view [--scale N] [--mouse] [--script FILE]",
     "the screen live in a desktop window (scale: the largest that fits, else N); a\n"
     "left press, drag and release is a finger on the panel (--mouse: the device's\n"
     "mouse), keys and text go to the foreground window; closing it leaves the device\n"
     "running. --script FILE (a file or named pipe) drives the window by lines:\n"
     "press|move|release X Y (window coordinates), key NAME, text TEXT, save FILE.png,\n"
     "title (printed), close"},
    {"demo", ce::cli::cmd_demo, "demo [--panel NAME|all] [--jobs N] [--screen WxH] [--out DIR] [--view] [--keep]",
     "the three programs on a fresh device (a temporary root unless --root), driven as\n"
     "a person would: Load, calibrate, the pointer's error on a 5x5 grid, the\n"
     "settings' delay, a declined calibration, Unload; a picture of each step,\n"
     "contact-sheet.png and index.html in DIR (demo-out); exit 1 when a step fails;\n"
     "--panel all goes N profiles at a time (--jobs, default: the cores), each on its own device"},
    {"version", ce::cli::cmd_version, "version PROGRAM [--json]",
     "the version resource of \\Windows\\PROGRAM.exe, or of a host file when PROGRAM\n"
     "has a /; no device needs to run"},
    {"help", nullptr, "help [COMMAND]", "this help, or one command's"},
};

constexpr const char *kHeader = "usage: cedev COMMAND [--root DIR] ...\n"
                                "Every command works on the device at --root DIR, else $CE_ROOT, else ./device.\n"
                                "cedev --version prints the version; cedev help COMMAND one command's help.\n\n";

// The named list of the help, one "  item" a line.
std::string expand(std::string_view name) {
    std::string out;
    if (name == "panels") {
        for (const std::string &profile : ce::panel::profile_names())
            out += "  " + profile + ": " + ce::panel::find_profile(profile)->description + "\n";
    } else if (name == "faults") {
        for (const ce::server::FaultSwitch &fault : ce::server::Faults::switches())
            out += "  " + ce::utf16_to_utf8(std::u16string(fault.name)) + ": " + fault.scope + "\n";
        out += "  " + ce::utf16_to_utf8(std::u16string(ce::server::Faults::kIoctlPattern)) +
               ": a driver's control code, for any caller\n";
    } else if (name == "keys") {
        for (const std::string &key : ce::cli::key_names()) out += (out.empty() ? "" : ", ") + key;
    } else if (name == "ioctls") {
        for (const ce::cli::ControlCode &code : ce::cli::control_codes()) {
            char line[160];
            std::snprintf(line, sizeof line, "  0x%05X %s\n", code.code, code.name);
            out += line;
        }
    }
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// text with each {name} expanded, every line indented.
std::string describe(const char *text, const std::string &indent) {
    std::string in = text, expanded;
    for (size_t i = 0; i < in.size(); ++i) {
        size_t end = in[i] == '{' ? in.find('}', i) : std::string::npos;
        if (end == std::string::npos) {
            expanded += in[i];
            continue;
        }
        expanded += expand(std::string_view(in).substr(i + 1, end - i - 1));
        i = end;
    }
    std::string out = indent;
    for (char c : expanded) {
        out += c;
        if (c == '\n') out += indent;
    }
    return out + "\n";
}

std::string usage() {
    std::string out = kHeader;
    for (const Command &command : kCommands) {
        if (!command.usage) continue;
        out += "  "s + command.usage + "\n" + describe(command.text, "      ");
    }
    return out;
}

const Command *find_command(std::string_view name) {
    for (const Command &command : kCommands)
        if (name == command.name && command.usage) return &command;
    return nullptr;
}

int help(ce::cli::Args &args) {
    std::optional<std::string> name = args.next_optional();
    args.done();
    if (!name) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    const Command *command = find_command(*name);
    if (!command) ce::cli::fail("no command '" + *name + "' (see cedev help)");
    std::printf("usage: cedev %s [--root DIR]\n%s", command->usage, describe(command->text, "  ").c_str());
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fputs(usage().c_str(), stderr);
        return 2;
    }
    std::string_view first = argv[1];
    if (first == "--version" || first == "-V") {
        std::printf("cedev %s\nimage %s\n", CE_VERSION, ce::cli::image_location().c_str());
        return 0;
    }
    ce::cli::Args args(std::vector<std::string>(argv + 2, argv + argc));
    if (first == "help" || first == "--help" || first == "-h") return help(args);
    for (const Command &command : kCommands) {
        if (first != command.name || !command.run) continue;
        if (argc == 3 && (std::string_view(argv[2]) == "--help" || std::string_view(argv[2]) == "-h")) {
            ce::cli::Args named({command.name});
            return help(named);
        }
        return command.run(args);
    }
    ce::cli::fail("unknown command '"s + argv[1] + "' (see cedev help)");
}
