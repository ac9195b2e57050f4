// From creating the settings-like dialog to its first complete paint (the dialog and every control
// painted, nothing left in the queue), on a booted device. The template is the one the dialog
// tests use, embedded in this program.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_device.h"
#include "windows.h"

namespace {

using bench::g_root;
using bench::run_cedev;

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
    if (!bench::make_device_root()) return 1;
    if (run_cedev("boot") != 0) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::remove_device();
    return 0;
}
