// The calibration program's costs on a booted device (800x480): from process start to the first
// paint of its screen, one DrawTarget beside two memcpys of the same bytes, its peak memory, and
// its processor use while a target waits for 10 seconds. With --rounds-on-request SETTLE_MS it only
// boots the device and runs one start of the program per line read (bench/compare_xinput_calibrator.sh).
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_device.h"
#include "calib.h"
#include "screen/screen_memory.h"

extern char **environ;

HINSTANCE g_hInst;
RECT g_rcScreen;
RECT g_rcTargets;
HANDLE g_hThread;
LONG g_bFirstPaint;

namespace {

using bench::g_root;
using bench::run_cedev;

HWND g_window;

void BM_TwoMemcpysOfTheScreen(benchmark::State &state) {
    std::vector<uint32_t> from(800 * 480, 0x123456), to(800 * 480);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * 4);
        std::memcpy(from.data(), to.data(), to.size() * 4);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TwoMemcpysOfTheScreen)->Repetitions(9)->ReportAggregatesOnly(true)->UseRealTime();

void BM_DrawTarget(benchmark::State &state) {
    HDC hdc = GetDC(g_window);
    for (auto _ : state) DrawTarget(hdc, TARGET_BOTTOM_RIGHT);
    ReleaseDC(g_window, hdc);
}
BENCHMARK(BM_DrawTarget)->Repetitions(9)->ReportAggregatesOnly(true)->UseRealTime();

LRESULT CALLBACK Quiet(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_PAINT) {
        ValidateRect(hwnd, NULL);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

long status_kb(pid_t pid, const char *field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(field)) return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

struct Round {
    double start_ms;
    pid_t pid;
};

// While it lives, the calling thread runs only on a core nobody else wants: a watcher woken every
// 100 us at normal priority preempts the program it watches on that program's core.
class IdleWatcher {
public:
    IdleWatcher() {
        ::pthread_getschedparam(::pthread_self(), &policy_, &param_);
        const sched_param idle{};
        ::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &idle);
    }
    ~IdleWatcher() { ::pthread_setschedparam(::pthread_self(), policy_, &param_); }
    IdleWatcher(const IdleWatcher &) = delete;
    IdleWatcher &operator=(const IdleWatcher &) = delete;

private:
    int policy_ = SCHED_OTHER;
    sched_param param_{};
};

// Starts the installed program and times it until the top-left target is on the screen, polling a
// pixel every 100 us as an idle-class thread so as to leave the cores to the program.
Round start_program(ce::screen::ScreenMemory &screen) {
    std::string program = bench::image_file("NrvusbCalib.exe").string();
    char *argv[] = {program.data(), nullptr};
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    const IdleWatcher watcher;
    // one word read as it is, without the screen's lock: an idle-class watcher preempted while it
    // held the lock would make the program's next drawing wait for it (the peer's watcher reads a
    // file with no lock either)
    std::atomic_ref<uint32_t> pixel(screen.pixels()[120 * (screen.stride() / 4) + 185]);
    for (;;) {
        if (pixel.load(std::memory_order_relaxed) == 0xFF8040) break;
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(10)) break;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(), pid};
}

void end_program(pid_t pid) {
    run_cedev("key ESC");
    ::waitpid(pid, nullptr, 0);
}

void report_program(ce::screen::ScreenMemory &screen) {
    std::vector<double> starts;
    long peak_kb = 0;
    double cpu_percent = 0;
    for (int run = 0; run < 5; ++run) {
        Round round = start_program(screen);
        starts.push_back(round.start_ms);
        if (run == 0) {
            double before = bench::cpu_seconds(round.pid);
            std::this_thread::sleep_for(std::chrono::seconds(10));
            cpu_percent = 100.0 * (bench::cpu_seconds(round.pid) - before) / 10.0;
        }
        peak_kb = std::max(peak_kb, status_kb(round.pid, "VmHWM:"));
        end_program(round.pid);
    }
    std::sort(starts.begin(), starts.end());
    std::printf("NrvusbCalib: start to first paint median %.1f ms (min %.1f, max %.1f, 5 runs); peak memory %ld KiB; "
                "CPU while a target waits 10 s: %.2f %% of one core\n",
                starts[2], starts.front(), starts.back(), peak_kb, cpu_percent);
}

// One round for each line read: "<start to first paint, ms> <peak KiB>", the peak read SETTLE_MS
// after the first paint, so that a script can interleave these rounds with a peer's.
void rounds_on_request(ce::screen::ScreenMemory &screen, int settle_ms) {
    for (std::string line; std::getline(std::cin, line);) {
        Round round = start_program(screen);
        std::this_thread::sleep_for(std::chrono::milliseconds(settle_ms));
        long peak = status_kb(round.pid, "VmHWM:");
        end_program(round.pid);
        std::printf("%.2f %ld\n", round.start_ms, peak);
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char **argv) {
    std::optional<int> settle_ms;
    if (argc == 3 && std::strcmp(argv[1], "--rounds-on-request") == 0) settle_ms = std::atoi(argv[2]);
    if (!bench::make_device_root()) return 1;
    std::string drvclient = std::string(TEST_PROGRAMS_DIR) + "/drvclient.exe \"key activate\" >/dev/null";
    if (run_cedev("boot --screen 800x480 --panel ideal") != 0 || std::system(drvclient.c_str()) != 0) return 1;
    std::string error;
    auto screen = ce::screen::ScreenMemory::open(g_root / "screen", &error);
    if (!screen) {
        std::fprintf(stderr, "calib_program_bench: %s\n", error.c_str());
        bench::remove_device();
        return 1;
    }
    if (settle_ms) {
        rounds_on_request(*screen, *settle_ms);
        bench::remove_device();
        return 0;
    }

    WNDCLASSW wc{};
    wc.lpfnWndProc = Quiet;
    wc.lpszClassName = L"BENCH";
    RegisterClassW(&wc);
    g_window = CreateWindowExW(0, L"BENCH", L"Bench", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, NULL, NULL, NULL, NULL);
    SetRect(&g_rcScreen, 0, 0, 800, 480);
    SetRect(&g_rcTargets, 200, 120, 600, 360);
    InitScreen(g_window);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DestroyWindow(g_window);
    report_program(*screen);
    bench::remove_device();
    return 0;
}
