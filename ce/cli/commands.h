// The table of cedev's commands, and what is made from it: the help, the manual page and the bash
// completion all read the same rows, so a command or option added there appears in each.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli.h"

namespace ce::cli {

// One command: how it is called and what it does. In the text, {panels}, {faults}, {keys} and
// {ioctls} stand for the lists of the tables the code uses (panel profiles, fault switches, key
// names, control codes), so that a row added there appears in the help without a word changed here.
struct Command {
    const char *name;
    int (*run)(Args &);
    const char *usage;  // after "cedev "; nullptr: not listed (used by the tool itself)
    const char *text;   // what it does, lines of at most 80 characters
};

std::span<const Command> commands();

// cedev WORDS: the command line read and run; the exit status.
int run_command_line(std::vector<std::string> words);

// A listed command by name; nullptr when there is none.
const Command *find_command(std::string_view name);

// The listed command nearest to a mistyped name, when one is near enough to be what was meant.
std::optional<std::string> nearest_command(std::string_view name);

// The text of a {name} list: "  item: what" lines, or (keys) one line of names.
std::string expand(std::string_view name);

// text with each {name} expanded, every line indented.
std::string describe(const char *text, const std::string &indent);

// The options a command's usage names ("--json", "--panel", ...), and which of them take a value.
struct UsageOption {
    std::string name;
    bool takes_value;
};
std::vector<UsageOption> usage_options(const Command &command);

// The sub-commands a usage names ("export", "import", ... of reg), in order.
std::vector<std::string> usage_verbs(const Command &command);

// The global options' help lines, shared by the help and the manual page.
struct GlobalOption {
    const char *names;  // "-h, --help"
    const char *value;  // "DIR", or nullptr
    const char *text;
};
std::span<const GlobalOption> global_options();

// cedev(1) in roff, and the bash completion script.
std::string manual_page();
std::string bash_completion();

int cmd_manpage(Args &args);
int cmd_completion(Args &args);
int cmd_session(Args &args);

}  // namespace ce::cli
