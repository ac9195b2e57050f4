// The calibration worker against the simulated driver on a booted device, under a window that logs its
// posts (tests/programs/calibworker): the order of targets, one capture per target, the record sent,
// the shortened ending of a cancelled pass, and a pointer that follows the finger once a pass is done.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <regex>
#include <sstream>

#include "calibdata.h"
#include "device_fixture.h"

namespace ce::test {
namespace {

constexpr unsigned kStartCapture = 0xF2808, kGetCapture = 0xF2804, kSetCalib = 0xF280C;

// The four targets of the 800x480 screen, in capture order.
const POINT kTargets[CALIB_POINTS] = {{200, 120}, {600, 360}, {200, 360}, {600, 120}};

struct Request {
    unsigned code = 0;
    std::string in, out;
};

std::vector<Request> requests_of(const Device &device) {
    std::vector<Request> requests;
    for (const nlohmann::json &record : device.driver_log())
        if (record["entry"] == "IOControl") requests.push_back({hex32_value(record["code"]), record["in"], record["out"]});
    return requests;
}

size_t count_of(const std::vector<Request> &requests, unsigned code) {
    size_t n = 0;
    for (const Request &r : requests) n += r.code == code;
    return n;
}

// The codes in order, runs of the same code as "CODE xN".
std::string runs_of(const std::vector<Request> &requests) {
    std::ostringstream out;
    for (size_t i = 0; i < requests.size();) {
        size_t j = i;
        while (j < requests.size() && requests[j].code == requests[i].code) ++j;
        out << std::hex << std::uppercase << requests[i].code << std::dec << " x" << (j - i) << "; ";
        i = j;
    }
    return out.str();
}

std::string hex_of(const void *data, size_t size) {
    std::string text;
    char byte[3];
    for (size_t i = 0; i < size; ++i) {
        std::snprintf(byte, sizeof byte, "%02x", static_cast<const unsigned char *>(data)[i]);
        text += byte;
    }
    return text;
}

std::string record_of(const POINT (&raw)[CALIB_POINTS]) {
    CALIBDATA record;
    std::memset(&record, 0, sizeof record);
    ComputeCalibData(raw, &record);
    return hex_of(&record, sizeof record);
}

std::string captured_out(POINT raw) {
    const CALIBPOINT point = {CALIB_STATUS_READY, raw.x, raw.y};
    return hex_of(&point, sizeof point);
}

// The worker's program, driven by keys; it quits when the test is done with it.
class Worker {
public:
    explicit Worker(const Device &device) : device_(device), process_({Device::program_file("calibworker").string()},
                                                                      device.env()) {
        EXPECT_TRUE(wait_until([&] { return saw("ready"); })) << process_.poll_output();
    }
    ~Worker() {
        device_.cedev({"key", "Q"});
        EXPECT_EQ(process_.wait(), 0) << "calibworker ended badly (a sanitizer's report?): " << process_.out();
    }

    void key(const char *name) { ASSERT_EQ(device_.cedev({"key", name}).exit_code, 0) << name; }
    bool saw(const std::string &line) { return count(line) > 0; }
    size_t count(const std::string &line) {
        std::istringstream lines(process_.poll_output());
        size_t n = 0;
        for (std::string l; std::getline(lines, l);) n += l == line;
        return n;
    }
    // The posts seen so far, without the program's own lines.
    std::string posts() {
        std::istringstream lines(process_.poll_output());
        std::string seen;
        for (std::string l; std::getline(lines, l);)
            if (l.rfind("target ", 0) == 0 || l == "done") seen += l + "; ";
        return seen;
    }
    const std::string &output() { return process_.poll_output(); }

private:
    const Device &device_;
    HostProcess process_;
};

// A finger on the screen once the driver has received start request number `start`; the raw point.
POINT touch_when_armed(const Device &device, POINT at, size_t start) {
    EXPECT_TRUE(wait_until([&] { return count_of(requests_of(device), kStartCapture) == start; }))
        << "start request " << start << " never came: " << runs_of(requests_of(device));
    CommandResult touch = device.cedev({"touch", std::to_string(at.x), std::to_string(at.y)});
    EXPECT_NE(touch.out.find("taken by the driver"), std::string::npos) << touch.out;
    std::smatch raw;
    if (!std::regex_search(touch.out, raw, std::regex("raw \\((-?[0-9]+), (-?[0-9]+)\\)"))) {
        ADD_FAILURE() << "no raw point in: " << touch.out;
        return {0, 0};
    }
    return {std::stoi(raw[1]), std::stoi(raw[2])};
}

// Signals the worker, then touches each target as soon as its capture is armed.
void run_pass(const Device &device, Worker &worker, const POINT (&at)[CALIB_POINTS], POINT (&raw)[CALIB_POINTS]) {
    size_t starts = count_of(requests_of(device), kStartCapture), done = worker.count("done");
    worker.key("S");
    for (size_t i = 0; i < CALIB_POINTS; ++i) raw[i] = touch_when_armed(device, at[i], starts + i + 1);
    EXPECT_TRUE(wait_until([&] { return worker.count("done") == done + 1; })) << worker.output();
}

// Each signal runs one pass: targets in order, one start request per target, polls until the touch,
// and the record of the touches; the window's "no" twice gives three passes, each with its own record.
TEST(CalibWorker, EachSignalRunsOnePassAndSendsTheRecordOfItsTouches) {
    Device device;
    activate_driver(device);
    Worker worker(device);
    const POINT shifts[3] = {{0, 0}, {7, -5}, {-11, 9}};
    std::string records[3];
    for (int pass = 0; pass < 3; ++pass) {
        POINT at[CALIB_POINTS], raw[CALIB_POINTS];
        for (int i = 0; i < CALIB_POINTS; ++i) at[i] = {kTargets[i].x + shifts[pass].x, kTargets[i].y + shifts[pass].y};
        run_pass(device, worker, at, raw);
        records[pass] = record_of(raw);

        std::vector<Request> log = requests_of(device);
        std::vector<Request> calibs;
        for (const Request &r : log)
            if (r.code == kSetCalib) calibs.push_back(r);
        ASSERT_EQ(calibs.size(), static_cast<size_t>(pass + 1)) << runs_of(log);
        EXPECT_EQ(calibs.back().in, records[pass]) << "pass " << pass + 1 << ": the record of raw points "
                                                   << raw[0].x << "," << raw[0].y << " " << raw[1].x << ","
                                                   << raw[1].y << " " << raw[2].x << "," << raw[2].y << " "
                                                   << raw[3].x << "," << raw[3].y;
        if (pass > 0) continue;
        // the first pass in detail: start, polls that see nothing, the poll that sees the touch; then the record
        ASSERT_EQ(std::regex_replace(runs_of(log), std::regex("F2804 x[0-9]+"), "F2804 xN"),
                  "F2808 x1; F2804 xN; F2808 x1; F2804 xN; F2808 x1; F2804 xN; F2808 x1; F2804 xN; F280C x1; ");
        size_t target = 0;
        for (size_t i = 1; i < log.size(); ++i) {
            if (log[i].code != kGetCapture) continue;
            bool last_poll = i + 1 == log.size() || log[i + 1].code != kGetCapture;
            if (last_poll)
                EXPECT_EQ(log[i].out, captured_out(raw[target++])) << "the poll that ends capture " << target;
            else
                EXPECT_EQ(log[i].out.substr(0, 8), "2b100000") << "a poll before the touch of capture " << target + 1;
        }
    }
    EXPECT_EQ(worker.posts(), "target 16; target 32; target 256; target 288; target 0; done; "
                              "target 16; target 32; target 256; target 288; target 0; done; "
                              "target 16; target 32; target 256; target 288; target 0; done; ");
    std::vector<Request> log = requests_of(device);
    EXPECT_EQ(count_of(log, kStartCapture), 12u) << runs_of(log);
    EXPECT_NE(records[0], records[1]) << "each pass computes its own record";
    EXPECT_NE(records[1], records[2]) << "each pass computes its own record";
    EXPECT_EQ(worker.count("worker ended"), 0u) << "the worker waits for the next signal";
}

// Cancelled while the second target waits: that capture ends without a point, the third and fourth
// targets still get one start and one poll each, TARGET_NONE follows, no record is sent, the worker ends.
TEST(CalibWorker, CancelWhileTheSecondTargetWaitsShortensThePass) {
    Device device;
    activate_driver(device);
    Worker worker(device);
    worker.key("S");
    touch_when_armed(device, kTargets[0], 1);
    ASSERT_TRUE(wait_until([&] {
        std::vector<Request> log = requests_of(device);
        return count_of(log, kStartCapture) == 2 && log.back().code == kGetCapture;
    })) << runs_of(requests_of(device));
    worker.key("C");
    ASSERT_TRUE(wait_until([&] { return worker.saw("worker ended") && worker.saw("target 0"); })) << worker.output();

    EXPECT_EQ(worker.posts(), "target 16; target 32; target 256; target 288; target 0; ");
    std::vector<Request> log = requests_of(device);
    EXPECT_TRUE(std::regex_match(runs_of(log), std::regex("F2808 x1; F2804 x[0-9]+; F2808 x1; F2804 x[0-9]+; "
                                                          "F2808 x1; F2804 x1; F2808 x1; F2804 x1; ")))
        << runs_of(log);
    size_t polls_seeing_a_touch = 0;
    for (const Request &r : log) polls_seeing_a_touch += r.code == kGetCapture && r.out.substr(0, 8) == "67160000";
    EXPECT_EQ(polls_seeing_a_touch, 1u) << "only the first target was touched";
}

// After a pass whose touches land on the targets, the driver maps the panel so that a finger anywhere
// puts the pointer under it, whether the panel's X runs backwards or its axes are exchanged.
TEST(CalibWorker, PointerFollowsTheFingerAfterAPassOnEveryPanel) {
    for (const char *panel : {"mirror-x", "swap-xy"}) {
        Device device(false);
        ASSERT_EQ(device.cedev({"boot", "--panel", panel}).exit_code, 0) << panel;
        activate_driver(device);
        Worker worker(device);
        POINT raw[CALIB_POINTS];
        run_pass(device, worker, kTargets, raw);
        for (POINT finger : {POINT{10, 10}, POINT{400, 240}, POINT{790, 30}, POINT{123, 470}, POINT{777, 444}}) {
            ASSERT_EQ(device.cedev({"touch", std::to_string(finger.x), std::to_string(finger.y)}).exit_code, 0);
            const nlohmann::json pointer = device.json({"pointer"})["position"];
            ASSERT_TRUE(pointer.contains("x") && pointer.contains("y")) << pointer.dump();
            const int x = pointer["x"], y = pointer["y"];
            double miss = std::hypot(x - finger.x, y - finger.y);
            EXPECT_LE(miss, 3.0) << panel << ": finger at " << finger.x << "," << finger.y << ", pointer at " << x
                                 << "," << y;
        }
    }
}

}  // namespace
}  // namespace ce::test
