/*
 * Finds commands in the shared table, suggests a near name for a mistyped one, expands {name}
 * placeholders in help text into the current lists, and reads a command's usage string to derive
 * its options and sub-commands. find_command and nearest_command both skip rows whose usage is
 * null, so those commands are never found or suggested. usage_options and usage_verbs both work on
 * the space-separated words that usage_words splits out. describe calls expand once for each
 * placeholder it meets.
 */
#include "commands.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "kernel/text.h"
#include "panel.h"
#include "server/faults.h"

namespace ce::cli {

namespace {

constexpr GlobalOption kGlobalOptions[] = {
    {"--root", "DIR", "the device's folder (else $CE_ROOT, else ./device)"},
    {"-h, --help", nullptr, "this help, or the command's"},
    {"-V, --version", nullptr, "the version, and the image devices boot from"},
};

// The typed name is lowered so "BOOT" is compared as "boot"; command names are compared as they
// stand. The cast to unsigned char keeps std::tolower away from negative char values.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char &c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Edits (insert, delete, replace, swap two neighbours) from a to b: "boto" is one from "boot".
size_t edit_distance(std::string_view a, std::string_view b) {
    // d[i][j] is the distance between the first i characters of a and the first j of b, so the
    // table is (a+1) by (b+1) and its first row and column count pure insertions or deletions.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // A swap of two neighbours costs one edit: for "boto" against "boot", at i=4, j=4 the
            // last two letters cross, and d[2][2]=0 gives 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// The words of a usage, with its brackets taken off: "[--panel" "NAME|all]" -> "--panel", "NAME|all".
std::vector<std::string> usage_words(const Command &command) {
    std::vector<std::string> words;
    std::string_view usage = command.usage;
    for (size_t start = 0; start < usage.size();) {
        // find gives npos when no space is left, and the min clamps it to the end. An empty usage
        // gives no words, and two spaces in a row give an empty word. Words keep their brackets
        // here; usage_options strips them.
        size_t end = std::min(usage.find(' ', start), usage.size());
        words.emplace_back(usage.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

}  // namespace

const Command *find_command(std::string_view name) {
    // Exact, case-sensitive match on the name.
    for (const Command &command : commands())
        if (name == command.name && command.usage) return &command;
    return nullptr;
}

std::optional<std::string> nearest_command(std::string_view name) {
    std::string typed = lower(name);
    // one slip in a short name, two in a longer one; more is another word altogether
    size_t best = typed.size() <= 5 ? 1 : 2;
    std::optional<std::string> nearest;
    for (const Command &command : commands()) {
        if (!command.usage) continue;
        size_t distance = edit_distance(typed, command.name);
        // A later command at the same distance as the current nearest is skipped, so the first in
        // table order wins a tie; only a strictly closer one replaces it.
        if (distance > best || (nearest && distance == best)) continue;
        best = distance;
        nearest = command.name;
    }
    return nearest;
}

// A name not handled below gives an empty string, so describe drops an unknown {name}.
std::string expand(std::string_view name) {
    std::string out;
    if (name == "panels") {
        for (const std::string &profile : panel::profile_names())
            out += "  " + profile + ": " + panel::find_profile(profile)->description + "\n";
    } else if (name == "faults") {
        for (const server::FaultSwitch &fault : server::Faults::switches())
            out += "  " + utf16_to_utf8(std::u16string(fault.name)) + ": " + fault.scope + "\n";
        // The pattern line follows the named switches.
        out += "  " + utf16_to_utf8(std::u16string(server::Faults::kIoctlPattern)) +
               ": a driver's control code, for any caller\n";
    } else if (name == "keys") {
        for (const std::string &key : key_names()) out += (out.empty() ? "" : ", ") + key;
    } else if (name == "ioctls") {
        for (const ControlCode &code : control_codes()) {
            char line[160];
            // Codes are padded to five hex digits; snprintf cuts a line longer than the buffer
            // rather than overrunning it.
            std::snprintf(line, sizeof line, "  0x%05X %s\n", code.code, code.name);
            out += line;
        }
    }
    // The last newline is dropped so that describe does not indent an empty line after a list;
    // describe adds the final newline itself.
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

std::string describe(const char *text, const std::string &indent) {
    std::string in = text, expanded;
    for (size_t i = 0; i < in.size(); ++i) {
        // A '{' with no later '}' is copied as plain text.
        size_t end = in[i] == '{' ? in.find('}', i) : std::string::npos;
        if (end == std::string::npos) {
            expanded += in[i];
            continue;
        }
        expanded += expand(std::string_view(in).substr(i + 1, end - i - 1));
        // Setting i to the '}' lets the loop's ++i step past it.
        i = end;
    }
    std::string out = indent;
    for (char c : expanded) {
        out += c;
        // The indent also follows newlines that came from an expansion, so multi-line lists line
        // up with the rest.
        if (c == '\n') out += indent;
    }
    return out + "\n";
}

std::vector<UsageOption> usage_options(const Command &command) {
    std::vector<UsageOption> options;
    std::vector<std::string> words = usage_words(command);
    for (size_t i = 0; i < words.size(); ++i) {
        std::string word = words[i];
        // Tested before the brackets are stripped: a word ending in "]" closes its group, so the
        // next word cannot be its value. "[--json]" takes none; in "[--panel NAME|all]", "--panel"
        // is open and "NAME|all]" starts in upper case, so it takes a value.
        bool closed = word.ends_with("]");
        std::erase_if(word, [](char c) { return c == '[' || c == ']'; });
        // "--down|--up" names two flags; "--panel NAME" one option and its value
        std::vector<std::string> names;
        for (size_t start = 0; start <= word.size();) {
            size_t end = std::min(word.find('|', start), word.size());
            // Only alternatives starting with "--" are names: "NAME|all" yields none, and
            // single-dash options are not collected.
            if (word.compare(start, 2, "--") == 0) names.push_back(word.substr(start, end - start));
            start = end + 1;
        }
        bool value = !closed && i + 1 < words.size() && std::isupper(static_cast<unsigned char>(words[i + 1][0]));
        for (const std::string &name : names) {
            auto known = std::find_if(options.begin(), options.end(), [&](const UsageOption &o) { return o.name == name; });
            // A value counts only when the word names one option, so both of "--down|--up" are
            // flags. A name seen again keeps its first entry.
            if (known == options.end()) options.push_back({name, value && names.size() == 1});
        }
    }
    return options;
}

std::vector<std::string> usage_verbs(const Command &command) {
    // "reg export [KEY] | import FILE | ...": the word that opens each alternative
    std::vector<std::string> verbs;
    std::vector<std::string> words = usage_words(command);
    // Word 0 is the command's own name. A verb is word 1 or a word right after a lone "|", and
    // only if it is all lower case, so "[KEY]" and "FILE" are passed over.
    for (size_t i = 1; i < words.size(); ++i) {
        if (i != 1 && words[i - 1] != "|") continue;
        const std::string &word = words[i];
        if (std::all_of(word.begin(), word.end(), [](char c) { return std::islower(static_cast<unsigned char>(c)); }))
            verbs.push_back(word);
    }
    return verbs;
}

// A view over the constant table.
std::span<const GlobalOption> global_options() { return kGlobalOptions; }

}  // namespace ce::cli
