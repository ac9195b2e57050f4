// The window system's speed on a booted device: a full-screen BitBlt from a memory DC into a
// window, beside a memcpy of the same bytes in the same run; a 32x32 BitBlt; and the time from
// `cedev run` to a full-screen program's first paint.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_device.h"
#include "windows.h"

extern char **environ;

namespace {

using bench::g_root;
using bench::run_cedev;

// The full-screen popup that both BitBlt benchmarks draw into. main creates it before the
// benchmarks run and destroys it before the first-paint timings.
HWND g_window;
// The BitBlt source: a memory DC holding an 800x480 bitmap compatible with the window's DC,
// selected in main.
HDC g_memory;

// ValidateRect marks the whole client area valid, so the window stops receiving WM_PAINT and never
// draws over what the blits put there.
LRESULT CALLBACK Quiet(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_PAINT) {
        ValidateRect(hwnd, NULL);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

void BM_MemcpyFullScreen(benchmark::State &state) {
    // The copy is 800 × 480 × 4 = 1,536,000 bytes, a full screen at 32 bits per pixel.
    std::vector<uint32_t> from(800 * 480, 0x123456), to(800 * 480);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * 4);
        // Without this, the compiler may drop the copy, because `to` is never read.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyFullScreen)->Repetitions(9)->ReportAggregatesOnly(true)->UseRealTime();

void BM_BitBltFullScreenToWindow(benchmark::State &state) {
    HDC window = GetDC(g_window);
    for (auto _ : state) BitBlt(window, 0, 0, 800, 480, g_memory, 0, 0, SRCCOPY);
    ReleaseDC(g_window, window);
}
BENCHMARK(BM_BitBltFullScreenToWindow)->Repetitions(9)->ReportAggregatesOnly(true)->UseRealTime();

void BM_BitBlt32x32ToWindow(benchmark::State &state) {
    HDC window = GetDC(g_window);
    for (auto _ : state) BitBlt(window, 185, 105, 32, 32, g_memory, 0, 0, SRCCOPY);
    ReleaseDC(g_window, window);
}
BENCHMARK(BM_BitBlt32x32ToWindow)->Repetitions(9)->ReportAggregatesOnly(true)->UseRealTime();

// From starting `cedev run winprobe main` to its first "paint" line on the pipe.
double first_paint_ms() {
    int out[2];
    // A failed pipe gives -1, which then sorts to the front of main's nine times as the minimum.
    if (::pipe2(out, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::string cedev = CEDEV_PATH, root = g_root.string();
    std::vector<char *> argv{cedev.data(), const_cast<char *>("run"), const_cast<char *>("--root"), root.data(),
                             const_cast<char *>("winprobe"), const_cast<char *>("main"), nullptr};
    // The clock starts before the spawn, so the time includes launching cedev itself.
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    posix_spawn(&pid, cedev.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buffer[256];
    // The loop stops when "paint" appears, when poll waits 10 s without data, or on end of file or
    // error. In the last two cases the elapsed time is returned anyway.
    while (text.find("paint") == std::string::npos) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0) break;
        ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ::close(out[0]);
    ::waitpid(pid, nullptr, 0);
    // Closing the probe and waiting until "Probe Main" is gone keeps each run from starting with
    // the previous window still open.
    run_cedev("key ESC");
    run_cedev("wait --gone \"Probe Main\"");
    return ms;
}

}  // namespace

int main(int argc, char **argv) {
    if (!bench::make_device_root()) return 1;
    if (run_cedev("boot --screen 800x480") != 0) return 1;
    std::filesystem::copy_file(TEST_PROGRAMS_DIR "/winprobe.exe", g_root / "fs" / "Windows" / "winprobe.exe");

    WNDCLASSW wc{};
    wc.lpfnWndProc = Quiet;
    wc.lpszClassName = L"BENCH";
    RegisterClassW(&wc);
    // The window exactly covers the 800x480 screen booted above.
    g_window = CreateWindowExW(0, L"BENCH", L"Bench", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, NULL, NULL, NULL, NULL);
    HDC screen = GetDC(g_window);
    g_memory = CreateCompatibleDC(screen);
    SelectObject(g_memory, CreateCompatibleBitmap(screen, 800, 480));
    ReleaseDC(g_window, screen);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    DestroyWindow(g_window);
    std::vector<double> times;
    // With nine sorted times, times[4] is the fifth and so the median.
    for (int i = 0; i < 9; ++i) times.push_back(first_paint_ms());
    std::sort(times.begin(), times.end());
    std::printf("cedev run to the first paint of a full-screen window: median %.1f ms (min %.1f, max %.1f, 9 runs)\n",
                times[4], times.front(), times.back());
    bench::remove_device();
    return 0;
}
