#include <cstdio>
#include <cstring>

#include "cli.h"

namespace {

constexpr const char *kUsage = R"(usage: cedev COMMAND [--root DIR] ...
Every command works on the device at --root DIR, else $CE_ROOT, else ./device.

  boot [--screen WxH] [--panel NAME]
                               create the device if needed and start it;
                               panels: ideal, default, mirror-x, swap-xy
  halt                         stop the device (its registry stays)
  ps [--json]                  list the device's processes
  run [--wait] PROGRAM [ARGS]  start \Windows\PROGRAM.exe or a device path;
                               with --wait, exit with the program's exit code
  reg export [KEY]             print the registry, or one key, as .reg text
  reg import FILE              merge a .reg file into the registry
  reg query KEY [VALUE] [--json]
  reg set KEY VALUE TYPE DATA  TYPE is REG_SZ, REG_DWORD or REG_BINARY (hex)
  reg delete KEY [VALUE]
  device list [--json]         the active stream devices
  device activate KEY          load the driver a key below HKLM names
  device deactivate NAME       unload it (NAME such as NRV1:)
  ioctl DEVICE CODE [--in HEX] [--out N] [--json]
                               one request on a handle of its own
  log [--json] [--clear]       every request the drivers received, in order
  fault set NAME | clear [NAME] | list
                               make a platform call fail: device.activate,
                               device.open, device.deactivate, driver.ioctl.<hex>;
                               for programs (not cedev): registry.create, registry.set;
                               for programs started after it: window.create,
                               event.create, thread.create, gdi.surface;
                               the server's own threads: server.thread
  touch X Y [--hold MS]        a finger on the panel at screen X, Y
  pointer [--json]             where the pointer is, and whether it is shown
  windows [--json]             the top-level windows, top first, with their children
  click X Y                    a mouse click at a screen point
  key NAME [--down|--up]       a key to the foreground window (ESC, ENTER, TAB, arrows, digits, letters)
  type TEXT                    characters to the foreground window
  paste TEXT                   put TEXT on the device's clipboard, then press Ctrl+V
                               on the foreground window
  wait --window T | --gone T | --text T [--timeout S]
  shot FILE.png                the screen, with the pointer when it is shown
  view [--scale N] [--mouse] [--script FILE]
                               the screen live in a desktop window (scale: the largest that
                               fits, else N); a left press, drag and release is a finger on
                               the panel (--mouse: the device's mouse), keys and text go to
                               the foreground window; closing it leaves the device running.
                               --script FILE (a file or named pipe) drives the window by lines:
                               press|move|release X Y (window coordinates), key NAME, text TEXT,
                               save FILE.png, title (printed), close
  demo [--panel NAME|all] [--screen WxH] [--out DIR] [--view] [--keep]
                               the three programs on a fresh device (a temporary root unless
                               --root), driven as a person would: Load, calibrate, the
                               pointer's error on nine touches, the settings' delay, a declined
                               calibration, Unload; a picture of each step, contact-sheet.png
                               and index.html in DIR (demo-out); exit 1 when a step fails
  version PROGRAM [--json]     the version resource of \Windows\PROGRAM.exe, or of a
                               host file when PROGRAM has a /; no device needs to run
KEY is like HKLM\Drivers\Foo or HKEY_LOCAL_MACHINE\Drivers\Foo.
)";

struct Command {
    const char *name;
    int (*run)(ce::cli::Args &);
};

constexpr Command kCommands[] = {
    {"boot", ce::cli::cmd_boot}, {"serve", ce::cli::cmd_serve}, {"halt", ce::cli::cmd_halt},
    {"ps", ce::cli::cmd_ps},     {"run", ce::cli::cmd_run},     {"reg", ce::cli::cmd_reg},
    {"device", ce::cli::cmd_device}, {"ioctl", ce::cli::cmd_ioctl}, {"log", ce::cli::cmd_log},
    {"fault", ce::cli::cmd_fault}, {"touch", ce::cli::cmd_touch}, {"pointer", ce::cli::cmd_pointer},
    {"windows", ce::cli::cmd_windows}, {"click", ce::cli::cmd_click}, {"key", ce::cli::cmd_key},
    {"type", ce::cli::cmd_type}, {"paste", ce::cli::cmd_paste}, {"wait", ce::cli::cmd_wait},
    {"shot", ce::cli::cmd_shot}, {"version", ce::cli::cmd_version}, {"view", ce::cli::cmd_view},
    {"demo", ce::cli::cmd_demo},
};

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2 || !std::strcmp(argv[1], "help") || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    for (const Command &command : kCommands) {
        if (std::strcmp(argv[1], command.name) != 0) continue;
        ce::cli::Args args(std::vector<std::string>(argv + 2, argv + argc));
        return command.run(args);
    }
    ce::cli::fail(std::string("unknown command '") + argv[1] + "' (see cedev help)");
}
