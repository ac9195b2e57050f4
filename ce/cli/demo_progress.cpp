#include "demo_progress.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace ce::cli::demo {

namespace {

// A spinner and a line wiped in place need a terminal that reads escape codes: not a pipe or a
// file, and not one that says it is dumb.
bool takes_escape_codes() {
    const char *term = std::getenv("TERM");
    return ::isatty(STDOUT_FILENO) == 1 && term && *term && std::string_view(term) != "dumb";
}

std::string head_of(int number, const std::string &name) {
    char text[64];
    std::snprintf(text, sizeof text, "%2d %-15s", number, name.c_str());
    return text;
}

}  // namespace

StepLine::StepLine(int number, const std::string &name, bool shown)
    : head_(head_of(number, name)), shown_(shown), terminal_(shown && takes_escape_codes()) {
    if (!terminal_) return;
    std::printf("%s", head_.c_str());
    std::fflush(stdout);
}

void StepLine::tick() {
    if (!terminal_) return;
    auto now = std::chrono::steady_clock::now();
    if (now - last_tick_ < std::chrono::milliseconds(100)) return;
    last_tick_ = now;
    static constexpr char kSpinner[] = "|/-\\";
    std::printf("\r%s %c", head_.c_str(), kSpinner[turn_++ % 4]);
    std::fflush(stdout);
}

void StepLine::finish(bool passed, const std::string &seen, double seconds) {
    if (!shown_) return;
    std::printf("%s%s %-4s %s (%.2f s)\n", terminal_ ? "\r\033[K" : "", head_.c_str(), passed ? "ok" : "FAIL",
                seen.c_str(), seconds);
    std::fflush(stdout);
}

}  // namespace ce::cli::demo
