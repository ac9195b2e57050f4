// cedev(1) and the bash completion, made from the tables of the help; the build runs these to make
// the installed files, so the page, the completion and the help never disagree.
#include <cctype>
#include <cstdio>
#include <set>

#include "commands.h"
#include "kernel/text.h"
#include "panel.h"
#include "server/faults.h"

namespace ce::cli {

namespace {

using namespace std::string_literals;

// Text as roff reads it literally: backslashes and an option's dashes escaped, no line taken for a
// request.
std::string roff(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A dash counts as an option's when it starts the text or follows a space, '[', '|', '('
        // or another dash. So both dashes of "--json" become \- while the hyphen in "top-level"
        // stays a plain -.
        bool option_dash = c == '-' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '[' || text[i - 1] == '|' ||
                                        text[i - 1] == '-' || text[i - 1] == '(');
        // roff's \e prints its escape character, so a path like \Windows keeps its backslash.
        if (c == '\\') out += "\\e";
        else if (option_dash) out += "\\-";
        else out += c;
    }
    // roff would read a line starting with '.' or '\'' as a request; the zero-width \& in front
    // keeps it as text.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

// Whether a line of a command's text opens a line of its own: an item of a list ("  name: what"), a
// label ("export: ..."), a new sentence; else it goes on with the line before, filled.
bool opens_line(std::string_view line) {
    // front() needs a non-empty line, and roff_paragraph skips empty lines before calling.
    if (line.starts_with("  ") || std::isupper(static_cast<unsigned char>(line.front()))) return true;
    size_t word_end = line.find(' ');
    // "export: print the registry" has its first space at 7 and a ':' at 6, so it opens a line.
    // "x, y and the screen point" ends its first word with ',' and goes on from the line before.
    return word_end != std::string_view::npos && word_end > 0 && line[word_end - 1] == ':';
}

// A command's text as roff: its sentences filled, each item of a list on a line of its own.
std::string roff_paragraph(const char *text) {
    // describe with an empty prefix yields the lines that are then broken or filled one by one
    // below.
    std::string described = describe(text, ""), out;
    bool first = true;
    for (size_t start = 0; start < described.size();) {
        // find returns npos on the last line, and min turns that into the end of the text.
        size_t end = std::min(described.find('\n', start), described.size());
        std::string_view line = std::string_view(described).substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        // .br forces a break before a line that opens a line of its own; the other lines are
        // joined by roff's filling.
        if (!first && opens_line(line)) out += ".br\n";
        first = false;
        // The indentation counts for opens_line above but is dropped from the output.
        if (line.starts_with("  ")) line.remove_prefix(2);
        out += roff(line) + "\n";
    }
    return out;
}

// The fixed part of the page up to the options list; manual_page replaces @VERSION@ with
// CE_VERSION.
constexpr const char *kManualHead = R"(.TH CEDEV 1 "" "nrvtouch @VERSION@" "User Commands"
.SH NAME
cedev \- boot, drive and inspect a simulated Windows CE device with a USB touch panel
.SH SYNOPSIS
.B cedev
.RB [ \-\-root
.IR DIR ]
.I COMMAND
.RI [ ARGS ]
.br
.B cedev help
.RI [ COMMAND ]
.br
.B cedev \-\-version
.SH DESCRIPTION
A device is a folder with a server that plays the operating system: registry, device manager,
windows, screen and input.
The touch panel's driver, its calibration program (NrvusbCalib), its loader (NrvusbLoader) and its
settings program (NrvusbCpl) run on it as Linux processes.
.B cedev
boots a device, runs programs on it, drives them as a person would and looks at every step.
A device's registry stays in its folder between boots.
Output is for people; commands that a script reads also print JSON with
.BR \-\-json .
.B cedev help
.I COMMAND
prints the full help of one command, with the lists (panel profiles, fault switches, key names,
the driver's control codes) of this build, as below.
.SH OPTIONS
These stand before or after the command; after a
.B \-\-
every word is the command's, whatever it starts with.
)";

// Closes the page after the commands section.
constexpr const char *kManualTail = R"(.SH ENVIRONMENT
.TP
.B CE_ROOT
the device's folder when
.B \-\-root
is not given (else
.IR ./device ).
.SH EXIT STATUS
.TP
.B 0
the command did what was asked
.TP
.B 1
it failed; one line on standard error says why
.TP
.B 2
the command line was wrong (an unknown command or option, a missing or bad argument); one line says
so and names the help to read
.PP
.B cedev run \-\-wait
exits with the program's own exit code.
.SH EXAMPLES
.nf
cedev \-\-root /tmp/dev boot \-\-panel ideal
cedev \-\-root /tmp/dev run NrvusbLoader
cedev \-\-root /tmp/dev wait \-\-text success
cedev \-\-root /tmp/dev shot screen.png
cedev \-\-root /tmp/dev halt
.fi
)";

// Replaces each occurrence of name, searching again from the start after every replacement.
std::string replaced(std::string text, std::string_view name, std::string_view value) {
    for (size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, name.size(), value);
    return text;
}

// Names a completion may offer: plain words only.
std::string word_list(const std::vector<std::string> &names) {
    std::string out;
    for (const std::string &name : names) {
        // Names holding a space, quote, backslash, angle bracket, dollar or backquote are dropped,
        // because the list is pasted inside single quotes and split on spaces by compgen -W.
        if (name.find_first_of(" '\"\\<>$`") != std::string::npos) continue;
        out += (out.empty() ? "" : " ") + name;
    }
    return out;
}

// Hidden commands (null usage) are never offered for completion.
std::vector<std::string> listed_commands() {
    std::vector<std::string> names;
    for (const Command &command : commands())
        if (command.usage) names.push_back(command.name);
    return names;
}

std::vector<std::string> fault_names() {
    std::vector<std::string> names;
    // Fault switch names are UTF-16 and are converted here to UTF-8 for the script.
    for (const server::FaultSwitch &fault : server::Faults::switches()) names.push_back(utf16_to_utf8(std::u16string(fault.name)));
    return names;
}

// bash_completion fills each @NAME@ placeholder. @VALUED@ appears twice: once to skip an option's
// value while finding the command, and once to offer nothing right after such an option.
constexpr const char *kCompletion = R"(# bash completion for cedev(1), made by `cedev completion` from the tables of its help
_cedev()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD-1]}
    local commands='@COMMANDS@'
    local panels='@PANELS@' faults='@FAULTS@' keys='@KEYS@'
    local global='--root --help --version'
    # the command, and the words after it that are neither options nor their values
    local command= word i
    local -a words=()
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
            @VALUED@) ((i++)) ;;
            -*) ;;
            *) if [[ -z $command ]]; then command=$word; else words+=("$word"); fi ;;
        esac
    done
    case $prev in
        --root) COMPREPLY=($(compgen -d -- "$cur")); return ;;
        --panel) COMPREPLY=($(compgen -W "$panels" -- "$cur"))
                 [[ $command == demo ]] && COMPREPLY+=($(compgen -W all -- "$cur"))
                 return ;;
        @VALUED@) return ;;
    esac
    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then COMPREPLY=($(compgen -W "$global" -- "$cur"))
        else COMPREPLY=($(compgen -W "$commands" -- "$cur")); fi
        return
    fi
    local options= verbs=
    case $command in
@OPTIONS@    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options $global" -- "$cur"))
    elif ((${#words[@]} == 0)) && [[ -n $verbs ]]; then
        COMPREPLY=($(compgen -W "$verbs" -- "$cur"))
    else
        case $command:${#words[@]}:${words[0]} in
            fault:1:set | fault:1:clear) COMPREPLY=($(compgen -W "$faults" -- "$cur")) ;;
            key:0:) COMPREPLY=($(compgen -W "$keys" -- "$cur")) ;;
            help:0:) COMPREPLY=($(compgen -W "$commands" -- "$cur")) ;;
        esac
    fi
}
complete -o default -F _cedev cedev
)";

}  // namespace

std::string manual_page() {
    std::string page = replaced(kManualHead, "@VERSION@", CE_VERSION);
    for (const GlobalOption &option : global_options()) {
        // Each global option is a tagged paragraph: its names in bold, its value in italics
        // (\fI...\fR), and its text beneath.
        page += ".TP\n.B " + roff(option.names) + (option.value ? " \\fI"s + option.value + "\\fR" : "") + "\n";
        page += roff(option.text) + "\n";
    }
    page += ".SH COMMANDS\n";
    for (const Command &command : commands()) {
        if (!command.usage) continue;
        // The usage is quoted so that .B takes the whole line, spaces included, as one argument.
        page += ".TP\n.B \"" + roff(command.usage) + "\"\n" + roff_paragraph(command.text);
    }
    return page + kManualTail;
}

std::string bash_completion() {
    // A std::set, so an option that takes a value in several commands appears once in the pattern,
    // in sorted order.
    std::set<std::string> valued;
    std::string options;
    for (const Command &command : commands()) {
        if (!command.usage) continue;
        std::vector<std::string> names;
        for (const UsageOption &option : usage_options(command)) {
            names.push_back(option.name);
            if (option.takes_value) valued.insert(option.name);
        }
        // Each listed command becomes one case arm of the form `name) options='...' verbs='...'
        // ;;`, indented to sit inside the script's case.
        options += "        "s + command.name + ") options='" + word_list(names) + "' verbs='" +
                   word_list(usage_verbs(command)) + "' ;;\n";
    }
    // --root always leads, so the bash pattern is never empty; valued {--count, --grid} gives
    // "--root | --count | --grid".
    std::string valued_pattern = "--root";
    for (const std::string &name : valued) valued_pattern += " | " + name;
    std::string script = kCompletion;
    script = replaced(script, "@COMMANDS@", word_list(listed_commands()));
    script = replaced(script, "@PANELS@", word_list(panel::profile_names()));
    script = replaced(script, "@FAULTS@", word_list(fault_names()));
    script = replaced(script, "@KEYS@", word_list(key_names()));
    script = replaced(script, "@VALUED@", valued_pattern);
    return replaced(script, "@OPTIONS@", options);
}

int cmd_manpage(Args &args) {
    args.done();
    std::fputs(manual_page().c_str(), stdout);
    return 0;
}

int cmd_completion(Args &args) {
    args.done();
    std::fputs(bash_completion().c_str(), stdout);
    return 0;
}

}  // namespace ce::cli
