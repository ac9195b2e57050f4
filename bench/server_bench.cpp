// Round trips from a program to the device server, beside a bare Unix-socket request and reply of
// the same size measured in the same run: a registry query, and a driver request through the device
// manager. Then the cost of a program polling the driver every 50 ms, as the calibration does.
// Boots a device in a temporary root.
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "echo_socket.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "kernel/connection.h"
#include "touchdrv.h"
#include "bench_device.h"
#include "windows.h"

namespace {

using bench::g_root;
using bench::run_cedev;

// The same amount of bytes each way as a query of a DWORD: a framed request, a framed reply.
void BM_BareUnixSocketRoundTrip(benchmark::State &state) {
    bench::EchoSocket echo;
    if (!echo.ok()) {
        state.SkipWithError("socketpair failed");
        return;
    }
    for (auto _ : state) echo.round_trip();
}
BENCHMARK(BM_BareUnixSocketRoundTrip)->Repetitions(9)->ReportAggregatesOnly(true)->UseRealTime();

void BM_RegQueryValueRoundTrip(benchmark::State &state) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Bench", 0, 0, &key) != ERROR_SUCCESS) {
        state.SkipWithError("cannot open the bench key");
        return;
    }
    for (auto _ : state) {
        DWORD type = 0, value = 0, size = sizeof value;
        if (RegQueryValueExW(key, L"Delay", NULL, &type, reinterpret_cast<BYTE *>(&value), &size) != ERROR_SUCCESS) {
            state.SkipWithError("query failed");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
    RegCloseKey(key);
}
BENCHMARK(BM_RegQueryValueRoundTrip)->Repetitions(9)->ReportAggregatesOnly(true)->UseRealTime();

HANDLE open_touch() {
    return CreateFileW(NRV_DEVICE_NAME, NRV_DEVICE_ACCESS, NRV_DEVICE_SHARE, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       NULL);
}

void BM_DeviceIoControlRoundTrip(benchmark::State &state) {
    HANDLE device = open_touch();
    if (device == INVALID_HANDLE_VALUE) {
        state.SkipWithError("cannot open NRV1:");
        return;
    }
    for (auto _ : state) {
        CALIBPOINT point = {CALIB_STATUS_PENDING, 0, 0};
        DeviceIoControl(device, IOCTL_TOUCH_GET_CAPTURE, NULL, 0, &point, sizeof point, NULL, NULL);
        benchmark::DoNotOptimize(point);
    }
    CloseHandle(device);
}
BENCHMARK(BM_DeviceIoControlRoundTrip)->Repetitions(9)->ReportAggregatesOnly(true)->UseRealTime();

// Polls GET_CAPTURE every 50 ms for ten seconds; the CPU this process and the server spent.
void report_polling_cost() {
    pid_t server = 0;
    std::ifstream(g_root / "server.lock") >> server;
    HANDLE device = open_touch();
    double server_before = bench::cpu_seconds(server), self_before = bench::cpu_seconds(::getpid());
    auto start = std::chrono::steady_clock::now();
    constexpr int kPolls = 200;
    for (int i = 0; i < kPolls; ++i) {
        CALIBPOINT point = {CALIB_STATUS_PENDING, 0, 0};
        DeviceIoControl(device, IOCTL_TOUCH_GET_CAPTURE, NULL, 0, &point, sizeof point, NULL, NULL);
        Sleep(50);
    }
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double server_cpu = bench::cpu_seconds(server) - server_before, self_cpu = bench::cpu_seconds(::getpid()) - self_before;
    CloseHandle(device);
    std::printf("polling every 50 ms for %.1f s: server %.3f s CPU, program %.3f s CPU, together %.2f%% of one core\n",
                elapsed, server_cpu, self_cpu, 100.0 * (server_cpu + self_cpu) / elapsed);
}

}  // namespace

int main(int argc, char **argv) {
    if (!bench::make_device_root()) return 1;
    std::ofstream(g_root / "bench.reg") << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Bench]\n\"Delay\"=dword:3\n\n"
                                        << "[HKEY_LOCAL_MACHINE\\Drivers\\Bench\\nrvusb]\n\"Prefix\"=\"NRV\"\n"
                                        << "\"Dll\"=\"nrvusb.dll\"\n\"Index\"=dword:1\n\"RBNDelay\"=dword:0\n"
                                        << "\"Calib\"=\"0x0000,0x0000,0x2EC0,0x2EC0,0x0000,0x0000,0x0000\"\n";
    if (run_cedev("boot") != 0 || run_cedev("reg import " + (g_root / "bench.reg").string()) != 0 ||
        run_cedev("device activate HKLM\\\\Drivers\\\\Bench\\\\nrvusb") != 0) {
        std::fprintf(stderr, "server_bench: cannot boot a device with its driver at %s\n", g_root.c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    report_polling_cost();
    bench::remove_device();
    return 0;
}
