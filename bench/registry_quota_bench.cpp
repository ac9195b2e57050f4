// Small registry writers beside clients whose imports the hive's bound refuses. Eight writers, each
// on its own connection, set a DWORD in a loop and time each write (acknowledged once on disk);
// the hive holds two values of 1 MiB (6.3 MB of text), so that two attackers importing a 4 MB .reg
// file over and over are each refused (error 1816). Unloaded and attacked phases alternate in one
// run, so that both see the same machine; the writers' median and p99 are reported for each, with
// what the attackers got and the server's memory and CPU.
//   registry_quota_bench [ROUNDS] [SECONDS]    (3 rounds of 4 s per phase when left out)
// CEDEV names another build's cedev to measure its server (the protocol's registry requests are
// unchanged), e.g. CEDEV=/path/to/old/build/ce/cli/cedev.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_device.h"
#include "bench_registry.h"
#include "protocol/protocol.h"
#include "protocol/socket.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace ce::protocol;

constexpr int kWriters = 8;
constexpr int kAttackers = 2;
constexpr uint32_t kHklm = 0x80000002u;

std::string cedev() {
    const char *other = std::getenv("CEDEV");
    return other && *other ? other : CEDEV_PATH;
}

int run(const std::string &args) {
    std::string command = cedev() + " " + args + " --root " + bench::g_root.string() + " >/dev/null";
    return std::system(command.c_str());
}

// A connection introduced as a tool, or an empty one.
UniqueFd connect_tool() {
    UniqueFd fd = connect_unix(socket_path(bench::g_root));
    Frame reply;
    if (!fd || !send_frame(fd.get(), static_cast<uint16_t>(RequestType::Hello), encode(HelloRequest{u"bench", 1})) ||
        recv_frame(fd.get(), reply) != RecvResult::Ok || reply.type == kRefusedType)
        return {};
    return fd;
}

using bench::ask;
using bench::percentile;

// A .reg file setting HKLM\Software\Big\NAME to a REG_BINARY of the size.
std::string binary_value_file(const std::string &name, size_t bytes) { return bench::binary_value_file("Software\\Big", name, bytes); }

long resident_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    return -1;
}

pid_t server_pid() {
    std::ifstream lock(bench::g_root / "server.lock");
    pid_t pid = 0;
    lock >> pid;
    return pid;
}

}  // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 4;
    if (!bench::make_device_root() || run("boot") != 0) {
        std::fprintf(stderr, "registry_quota_bench: cannot boot a device\n");
        return 1;
    }
    const pid_t server = server_pid();
    int failures = 0;
    {
        UniqueFd setup = connect_tool();
        for (const char *name : {"One", "Two"}) {
            auto reply = setup ? ask(setup.get(), RegImportRequest{binary_value_file(name, size_t{1} << 20)}) : std::nullopt;
            if (!reply || reply->error != 0) {
                std::fprintf(stderr, "registry_quota_bench: cannot fill the hive\n");
                bench::remove_device();
                return 1;
            }
        }
        auto created = ask(setup.get(), RegCreateKeyRequest{kHklm, u"Software\\Bench"});
        if (!created || created->error != 0) ++failures;
    }
    // two values of 650 KiB: a 4 MB file, which the hive's 8 MiB cannot take beside its 6.3 MB
    std::string attack = binary_value_file("Attack1", 650u << 10);
    const std::string second = binary_value_file("Attack2", 650u << 10);
    attack += second.substr(second.find("\"Attack2\""));

    std::mutex mutex;
    std::condition_variable phase_changed;
    std::atomic<bool> running{true}, attacked{false};
    std::vector<double> latency[2];  // ms, unloaded and attacked
    std::vector<double> import_ms;
    long refused = 0, other_results = 0;
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            UniqueFd fd = connect_tool();
            std::u16string name = u"w" + std::u16string(1, static_cast<char16_t>(u'0' + w));
            std::vector<double> mine[2];
            for (uint32_t n = 0; fd && running; ++n) {
                const bool under_attack = attacked;
                auto t0 = Clock::now();
                auto reply = ask(fd.get(), RegSetValueRequest{kHklm, u"Software\\Bench", name, 4,
                                                              {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)}});
                double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                if (!reply || reply->error != 0) {
                    std::lock_guard lock(mutex);
                    ++failures;
                    break;
                }
                // a write that straddles a change of phase belongs to neither
                if (attacked == under_attack) mine[under_attack].push_back(ms);
            }
            std::lock_guard lock(mutex);
            for (int p = 0; p < 2; ++p) latency[p].insert(latency[p].end(), mine[p].begin(), mine[p].end());
        });
    }
    for (int a = 0; a < kAttackers; ++a) {
        threads.emplace_back([&] {
            UniqueFd fd = connect_tool();
            while (fd) {
                {
                    std::unique_lock lock(mutex);
                    phase_changed.wait(lock, [&] { return attacked || !running; });
                    if (!running) break;
                }
                auto t0 = Clock::now();
                auto reply = ask(fd.get(), RegImportRequest{attack});
                double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                std::lock_guard lock(mutex);
                import_ms.push_back(ms);
                if (reply && reply->error == 1816) ++refused;
                else ++other_results;
            }
        });
    }
    const double cpu_before = bench::cpu_seconds(server);
    long peak_rss[2] = {0, 0};
    for (int round = 0; round < 2 * rounds; ++round) {
        const bool attack_phase = round % 2 == 1;
        {
            std::lock_guard lock(mutex);
            attacked = attack_phase;
        }
        phase_changed.notify_all();
        for (auto end = Clock::now() + std::chrono::seconds(seconds); Clock::now() < end;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            peak_rss[attack_phase] = std::max(peak_rss[attack_phase], resident_kib(server));
        }
    }
    {
        std::lock_guard lock(mutex);
        running = false;
        attacked = false;
    }
    phase_changed.notify_all();
    for (std::thread &t : threads) t.join();
    const double cpu = bench::cpu_seconds(server) - cpu_before;
    bench::remove_device();

    std::printf("%d writers, %d attackers importing a %.1f MB file; %d rounds of %d s per phase, alternating\n", kWriters,
                kAttackers, static_cast<double>(attack.size()) / 1e6, rounds, seconds);
    const char *names[2] = {"unloaded", "attacked"};
    for (int p = 0; p < 2; ++p)
        std::printf("writers %s: %zu writes, median %.1f ms, p99 %.1f ms, max %.1f ms; server peak RSS %.1f MiB\n",
                    names[p], latency[p].size(), percentile(latency[p], 0.5), percentile(latency[p], 0.99),
                    percentile(latency[p], 1.0), static_cast<double>(peak_rss[p]) / 1024.0);
    std::printf("p99 attacked / unloaded: %.2f\n", percentile(latency[1], 0.99) / std::max(1e-9, percentile(latency[0], 0.99)));
    std::printf("attackers: %zu imports, %ld refused with 1816, %ld otherwise; median %.1f ms each\n", import_ms.size(),
                refused, other_results, percentile(import_ms, 0.5));
    std::printf("server CPU over the run: %.1f s\n", cpu);
    if (failures || other_results) std::printf("%d writes failed\n", failures);
    return failures || other_results ? 1 : 0;
}
