// From creating the settings-like dialog to its first complete paint (the dialog and every control
// painted, nothing left in the queue), on a booted device. The template is the one the dialog
// tests use, embedded in this program.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "windows.h"

namespace {

std::filesystem::path g_root;

int run_cedev(const std::string &args) {
    std::string command = std::string(CEDEV_PATH) + " " + args + " --root " + g_root.string() + " >/dev/null";
    return std::system(command.c_str());
}

BOOL CALLBACK Quiet(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

void BM_SettingsDialogToFirstPaint(benchmark::State &state) {
    for (auto _ : state) {
        HWND dialog = CreateDialogParamW(NULL, MAKEINTRESOURCEW(102), NULL, Quiet, 0);
        if (!dialog) {
            state.SkipWithError("cannot create the dialog");
            return;
        }
        ShowWindow(dialog, SW_SHOW);
        MSG msg;
        while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        state.PauseTiming();
        DestroyWindow(dialog);
        while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SettingsDialogToFirstPaint)->Repetitions(9)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    char pattern[] = "/tmp/ce-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    g_root = pattern;
    ::setenv("CE_ROOT", pattern, 1);
    if (run_cedev("boot") != 0) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    run_cedev("halt");
    std::filesystem::remove_all(g_root);
    return 0;
}
