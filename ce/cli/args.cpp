#include <cstdio>
#include <cstdlib>
#include <utility>

#include "cli.h"
#include "json.h"
#include "kernel/text.h"
#include "winerror.h"

namespace ce::cli {

bool Args::flag(const std::string &name) {
    for (auto it = words_.begin(); it != words_.end(); ++it) {
        if (*it == name) {
            words_.erase(it);
            return true;
        }
    }
    return false;
}

std::optional<std::string> Args::option(const std::string &name) {
    for (auto it = words_.begin(); it != words_.end(); ++it) {
        if (*it == name) {
            if (it + 1 == words_.end()) fail(name + " needs a value");
            std::string value = *(it + 1);
            words_.erase(it, it + 2);
            return value;
        }
        if (it->starts_with(name + "=")) {
            std::string value = it->substr(name.size() + 1);
            words_.erase(it);
            return value;
        }
    }
    return std::nullopt;
}

std::string Args::next(const char *what) {
    std::optional<std::string> word = next_optional();
    if (!word) fail(std::string("missing ") + what + " (see cedev help)");
    return *word;
}

std::optional<std::string> Args::next_optional() {
    for (auto it = words_.begin(); it != words_.end(); ++it) {
        if (it->starts_with("--") && it->size() > 2) continue;
        std::string word = *it;
        words_.erase(it);
        return word;
    }
    return std::nullopt;
}

std::vector<std::string> Args::rest() { return std::exchange(words_, {}); }

void Args::done() {
    if (!words_.empty()) fail("unexpected argument '" + words_.front() + "' (see cedev help)");
}

void fail(const std::string &text) {
    std::fprintf(stderr, "cedev: %s\n", text.c_str());
    std::exit(1);
}

std::filesystem::path take_root(Args &args) {
    std::optional<std::string> given = args.option("--root");
    const char *env = std::getenv("CE_ROOT");
    std::filesystem::path root = given ? *given : (env && *env) ? env : "device";
    std::error_code ec;
    root = std::filesystem::absolute(root, ec).lexically_normal();
    if (ec) fail("bad root " + root.string() + ": " + ec.message());
    if (root.has_filename() == false) root = root.parent_path();
    ::setenv("CE_ROOT", root.c_str(), 1);
    return root;
}

ServerConnection &connect_or_fail(const std::filesystem::path &root) {
    set_process_name(u"cedev", true);
    ServerConnection *connection = ServerConnection::current();
    if (!connection && !connection_refusal().empty()) fail(connection_refusal());
    if (!connection) fail("no device is running at " + root.string() + " (start it with: cedev boot --root " +
                          root.string() + ")");
    return *connection;
}

Json device_text(std::u16string_view text) { return utf16_to_utf8(text); }

void print_json(const Json &value) {
    std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::printf("%s\n", text.c_str());
}

std::string error_text(uint32_t code) {
    std::string text;
    switch (code) {
    case ERROR_FILE_NOT_FOUND: text = "not found"; break;
    case ERROR_PATH_NOT_FOUND: text = "path not found"; break;
    case ERROR_ACCESS_DENIED: text = "access denied"; break;
    case ERROR_INVALID_HANDLE: text = "invalid handle"; break;
    case ERROR_INVALID_PARAMETER: text = "invalid parameter"; break;
    case ERROR_BAD_EXE_FORMAT: text = "not a program of this device"; break;
    case ERROR_FILENAME_EXCED_RANGE: text = "name or command line too long"; break;
    case ERROR_CANTWRITE: text = "the registry could not be saved"; break;
    case ERROR_MORE_DATA: text = "larger than one reply can carry (16 MiB)"; break;
    case ERROR_NOT_ENOUGH_QUOTA: text = "the registry would pass its size bound"; break;
    case ERROR_BAD_FORMAT: text = "bad format"; break;
    default: text = "error"; break;
    }
    return text + " (error " + std::to_string(code) + ")";
}

}  // namespace ce::cli
