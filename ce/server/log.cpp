/*
 * Writes timestamped lines to stderr, shortens overlong text, and throttles lines that repeat
 * fast. log_line stamps each line with UTC time to the millisecond. RateLimitedLog counts lines
 * per window under its own mutex and calls log_line only after releasing it.
 */
#include "log.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <utility>

namespace ce::server {

void log_line(const std::string &text) {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t seconds = system_clock::to_time_t(now);
    // The milliseconds past the whole second: 1234 ms since the epoch gives 234, printed as .234.
    int millis = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    char prefix[48];
    std::snprintf(prefix, sizeof prefix, "%s.%03d ", stamp, millis);
    // one write per line, so lines of different threads never interleave
    std::string line = prefix + (text.size() > kMaxLogLine ? clip(text, kMaxLogLine) : text) + "\n";
    ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
}

std::string clip(std::string_view text, size_t max_bytes) {
    if (text.size() <= max_bytes) return std::string(text);
    size_t cut = max_bytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "...[" + std::to_string(text.size() - cut) + " more bytes]";
}

}  // namespace ce::server

namespace ce::server {

void RateLimitedLog::line(const std::string &text) {
    unsigned long held_back = 0;
    {
        std::lock_guard lock(mutex_);
        auto now = std::chrono::steady_clock::now();
        // A new window begins when nothing has been written in the current one, or once period_
        // has passed since it began.
        if (written_ == 0 || now - window_ >= period_) {
            window_ = now;
            written_ = 0;
        }
        if (written_ >= burst_) {
            ++suppressed_;
            return;
        }
        ++written_;
        held_back = std::exchange(suppressed_, 0);
    }
    log_line(held_back ? text + " (" + std::to_string(held_back) + " more such lines held back before this one)" : text);
}

}  // namespace ce::server
