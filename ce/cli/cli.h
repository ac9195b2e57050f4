// cedev: the one command-line tool to boot, inspect, drive and stop a device.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/connection.h"

namespace ce::cli {

// The words after the command, with --options taken out as they are asked for. After a "--" every
// word is positional, whatever it starts with. Its usage errors name the command's help. The tool's
// global --root, read before or after the command, is what option("--root") answers.
class Args {
public:
    explicit Args(std::vector<std::string> words, std::string command = {}, std::optional<std::string> root = {});

    bool flag(const std::string &name);
    std::optional<std::string> option(const std::string &name);
    // The next positional word; fails with usage when missing.
    std::string next(const char *what);
    std::optional<std::string> next_optional();
    std::vector<std::string> rest();
    // Fails on anything not taken, so typos are never silently ignored.
    void done();

private:
    // words before the "--", if any (the "--" itself is dropped)
    std::vector<std::string>::iterator options_end() { return words_.begin() + static_cast<std::ptrdiff_t>(options_); }

    std::vector<std::string> words_;
    size_t options_;
    std::string command_;
    std::optional<std::string> root_;
};

// Ends this process with the code as exit() does; in a child of `cedev session` built with the
// address sanitizer, with the streams flushed but without the exit handlers (session.h says why).
[[noreturn]] void end_process(int code);
void end_without_exit_handlers();

// Prints "cedev: text" on stderr and exits 1: the work itself failed.
[[noreturn]] void fail(const std::string &text);

// Prints "cedev: text (see cedev help [COMMAND])" on stderr and exits 2: the command line was wrong.
[[noreturn]] void usage_error(const std::string &text, std::string_view command = {});

// --root, else $CE_ROOT, else ./device; absolute. Also sets CE_ROOT for this process's calls.
std::filesystem::path take_root(Args &args);

// This tool's connection to the device's server, or a one-line failure naming the root.
ServerConnection &connect_or_fail(const std::filesystem::path &root);

template <class Request> typename Request::Reply call_or_fail(const std::filesystem::path &root, const Request &request,
                                                              std::span<const int> fds = {}) {
    auto reply = connect_or_fail(root).call(request, fds);
    if (!reply && !connection_refusal().empty()) fail(connection_refusal());
    if (!reply) fail("the device at " + root.string() + " stopped answering");
    return *reply;
}

// The key names of `cedev key`, as its table holds them.
std::vector<std::string> key_names();

// A control code of the touch driver that `cedev help ioctl` names.
struct ControlCode {
    const char *name;
    uint32_t code;
};
std::span<const ControlCode> control_codes();

int cmd_boot(Args &args);
int cmd_serve(Args &args);
int cmd_halt(Args &args);
int cmd_ps(Args &args);
int cmd_run(Args &args);
int cmd_reg(Args &args);
int cmd_device(Args &args);
int cmd_ioctl(Args &args);
int cmd_raw(Args &args);
int cmd_log(Args &args);
int cmd_fault(Args &args);
int cmd_touch(Args &args);
int cmd_pointer(Args &args);
int cmd_accuracy(Args &args);
int cmd_windows(Args &args);
int cmd_click(Args &args);
int cmd_key(Args &args);
int cmd_type(Args &args);
int cmd_paste(Args &args);
int cmd_wait(Args &args);
int cmd_shot(Args &args);
int cmd_version(Args &args);
int cmd_demo(Args &args);
int cmd_view(Args &args);

}  // namespace ce::cli
