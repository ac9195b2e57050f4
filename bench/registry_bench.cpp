// A registry query from a program to the device server, beside a bare Unix-socket request and
// reply of the same size measured in the same run. Boots a device in a temporary root.
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "kernel/connection.h"
#include "windows.h"

namespace {

std::filesystem::path g_root;

int run_cedev(const std::string &args) {
    std::string command = std::string(CEDEV_PATH) + " " + args + " --root " + g_root.string() + " >/dev/null";
    return std::system(command.c_str());
}

// The same amount of bytes each way as a query of a DWORD: a framed request, a framed reply.
void BM_BareUnixSocketRoundTrip(benchmark::State &state) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        state.SkipWithError("socketpair failed");
        return;
    }
    ce::protocol::UniqueFd client(pair[0]), server(pair[1]);
    std::thread echo([fd = server.get()] {
        ce::protocol::Frame frame;
        while (ce::protocol::recv_frame(fd, frame) == ce::protocol::RecvResult::Ok)
            ce::protocol::send_frame(fd, frame.type, std::string(16, 'r'));
    });
    std::string request(54, 'q');
    ce::protocol::Frame reply;
    for (auto _ : state) {
        ce::protocol::send_frame(client.get(), 1, request);
        ce::protocol::recv_frame(client.get(), reply);
    }
    ::shutdown(client.get(), SHUT_RDWR);
    echo.join();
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

}  // namespace

int main(int argc, char **argv) {
    char pattern[] = "/tmp/ce-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    g_root = pattern;
    ::setenv("CE_ROOT", pattern, 1);
    if (run_cedev("boot") != 0 || run_cedev("reg set HKLM\\\\Software\\\\Bench Delay REG_DWORD 3") != 0) {
        std::fprintf(stderr, "registry_bench: cannot boot a device at %s\n", pattern);
        return 1;
    }
    ce::set_process_name(u"registry_bench", true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    run_cedev("halt");
    std::filesystem::remove_all(g_root);
    return 0;
}
