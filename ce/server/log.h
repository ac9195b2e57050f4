// The server's log: one timestamped line per event, on the server's stderr (ROOT/server.log).
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>

namespace ce::server {

// A line longer than kMaxLogLine bytes is cut there, with a marker saying how much was left out.
void log_line(const std::string &text);
constexpr size_t kMaxLogLine = 4096;

// Text a client supplied, for a log line: at most max_bytes of it, cut at the start of a UTF-8
// character, with a marker saying how much was left out.
std::string clip(std::string_view text, size_t max_bytes = 200);

// A line that may repeat fast (a failing accept, refused connections): at most burst of them are
// written a period; the first one written after that tells how many were held back.
class RateLimitedLog {
public:
    RateLimitedLog(std::chrono::milliseconds period, unsigned burst) : period_(period), burst_(burst) {}
    void line(const std::string &text);

private:
    std::chrono::milliseconds period_;
    unsigned burst_;
    std::mutex mutex_;
    std::chrono::steady_clock::time_point window_{};
    unsigned written_ = 0;  // in the window that began at window_
    unsigned long suppressed_ = 0;
};

}  // namespace ce::server
