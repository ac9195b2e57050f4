// The line a step prints: a spinner while it waits when stdout is a terminal that takes escape
// codes, then its result.
#pragma once

#include <chrono>
#include <string>
#include <thread>

namespace ce::cli::demo {

class StepLine {
public:
    // Starts the line "NN name" (on a terminal only; elsewhere the line comes whole at the end);
    // a line not shown prints nothing at all.
    StepLine(int number, const std::string &name, bool shown = true);
    StepLine(const StepLine &) = delete;
    StepLine &operator=(const StepLine &) = delete;

    // One turn of the spinner; cheap enough to call on every poll.
    void tick();
    // Ends the line with the step's verdict, what it saw and its time.
    void finish(bool passed, const std::string &seen, double seconds);

private:
    std::string head_;
    bool shown_;
    bool terminal_;
    int turn_ = 0;
    std::chrono::steady_clock::time_point last_tick_;
};

// Polls condition until it holds or limit passes, turning the spinner between polls.
template <class Condition>
bool wait_for(StepLine &line, std::chrono::milliseconds limit, Condition condition) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        line.tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace ce::cli::demo
