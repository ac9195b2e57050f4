/*
 * Takes a subcommand's words on demand. The constructor splits them at the first "--" and keeps
 * that boundary in options_. Each flag, option or next call removes the word it takes, so done can
 * report whatever is left. Only words before the boundary are looked at as options, and options_
 * drops by one for each removed word that lay before it, so the boundary stays in place. The
 * failure helpers print one "cedev:" line and end the process with 1 for failed work or 2 for a
 * wrong command line.
 */
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "cli.h"

namespace ce::cli {

Args::Args(std::vector<std::string> words, std::string command, std::optional<std::string> root)
    : command_(std::move(command)), root_(std::move(root)) {
    // With no "--", marker is end and every word lies before the boundary. For {"--json", "--",
    // "-x"}, options_ becomes 1 and words_ becomes {"--json", "-x"}.
    auto marker = std::find(words.begin(), words.end(), "--");
    options_ = static_cast<size_t>(marker - words.begin());
    if (marker != words.end()) words.erase(marker);
    words_ = std::move(words);
}

// Removes only the first match, so a repeated flag is left over for done to report.
bool Args::flag(const std::string &name) {
    for (auto it = words_.begin(); it != options_end(); ++it) {
        if (*it == name) {
            words_.erase(it);
            --options_;
            return true;
        }
    }
    return false;
}

std::optional<std::string> Args::option(const std::string &name) {
    // The global --root is answered once from the constructor, ahead of the words; a later call
    // searches the words.
    if (name == "--root" && root_) return std::exchange(root_, std::nullopt);
    for (auto it = words_.begin(); it != options_end(); ++it) {
        if (*it == name) {
            // a value after the "--" is still this option's: "--text -- -1"
            if (it + 1 == words_.end()) usage_error(name + " needs a value", command_);
            std::string value = *(it + 1);
            // For {"--text", "-1"} with options_ 1, the value lies at the boundary, so only the
            // option's own word lowers options_, leaving it at 0.
            options_ -= it + 1 == options_end() ? 1 : 2;
            words_.erase(it, it + 2);
            return value;
        }
        // The "--name=value" form is a single word, so only one word leaves the option part.
        if (it->starts_with(name + "=")) {
            std::string value = it->substr(name.size() + 1);
            words_.erase(it);
            --options_;
            return value;
        }
    }
    return std::nullopt;
}

std::string Args::next(const char *what) {
    std::optional<std::string> word = next_optional();
    if (!word) usage_error(std::string("missing ") + what, command_);
    return *word;
}

std::optional<std::string> Args::next_optional() {
    for (auto it = words_.begin(); it != words_.end(); ++it) {
        // Before the boundary, only words starting with "--" are skipped, so "-1" or "-x" count as
        // positional. After it, every word does.
        bool positional = it >= options_end() || !it->starts_with("--") || it->size() == 2;
        if (!positional) continue;
        if (it < options_end()) --options_;
        std::string word = std::move(*it);
        words_.erase(it);
        return word;
    }
    return std::nullopt;
}

std::vector<std::string> Args::rest() {
    // Nothing is left, so no boundary remains.
    options_ = 0;
    return std::exchange(words_, {});
}

void Args::done() {
    if (words_.empty()) return;
    const std::string &word = words_.front();
    // The message is chosen by the first word left alone, even if a later one is an unknown
    // option.
    bool option = options_ > 0 && word.starts_with("-") && word.size() > 1;
    usage_error((option ? "unknown option '" : "unexpected argument '") + word + "'", command_);
}

namespace {
bool g_without_exit_handlers = false;
}

void end_without_exit_handlers() { g_without_exit_handlers = true; }

void end_process(int code) {
#if defined(__SANITIZE_ADDRESS__)
    // _exit skips the atexit handlers and static destructors, so all C streams are flushed first
    // to keep printed output.
    if (g_without_exit_handlers) {
        std::fflush(nullptr);
        ::_exit(code);
    }
#endif
    std::exit(code);
}

void fail(const std::string &text) {
    std::fprintf(stderr, "cedev: %s\n", text.c_str());
    end_process(1);
}

void usage_error(const std::string &text, std::string_view command) {
    std::string help = command.empty() ? "cedev help" : "cedev help " + std::string(command);
    std::fprintf(stderr, "cedev: %s (see %s)\n", text.c_str(), help.c_str());
    end_process(2);
}

std::filesystem::path take_root(Args &args) {
    std::optional<std::string> given = args.option("--root");
    const char *env = std::getenv("CE_ROOT");
    // An empty CE_ROOT counts as unset.
    std::filesystem::path root = given ? *given : (env && *env) ? env : "device";
    std::error_code ec;
    root = std::filesystem::absolute(root, ec).lexically_normal();
    if (ec) fail("bad root " + root.string() + ": " + ec.message());
    // "/a/dev/" stays "/a/dev/" after normalizing and has no filename, so parent_path gives
    // "/a/dev".
    if (root.has_filename() == false) root = root.parent_path();
    ::setenv("CE_ROOT", root.c_str(), 1);
    return root;
}

ServerConnection &connect_or_fail(const std::filesystem::path &root) {
    set_process_name(u"cedev", true);
    ServerConnection *connection = ServerConnection::current();
    // When a refusal text exists, it is reported instead of the generic message.
    if (!connection && !connection_refusal().empty()) fail(connection_refusal());
    if (!connection) fail("no device is running at " + root.string() + " (start it with: cedev boot --root " +
                          root.string() + ")");
    return *connection;
}

}  // namespace ce::cli
