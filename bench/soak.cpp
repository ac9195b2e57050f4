// The device server under load for a minute: 32 soakclient programs at once write registry values,
// read them back and ask the touch driver for its capture, while one of them is killed with SIGKILL
// every 100 ms and replaced. A probe thread of this process times registry queries meanwhile, beside
// a bare Unix-socket round trip timed the same way before the load and, after each query, under it.
// Afterwards the server must have the descriptors, threads and (within 10 %) the memory it had
// before, and its hive must parse and hold every acknowledged write.
//   soak [SECONDS]    (60 when left out)
// With SOAK_TRACE set it also prints the server's resident memory each second and, at the end, the
// lines of its log about dropped clients, failures and sanitizer reports.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_device.h"
#include "echo_socket.h"
#include "kernel/connection.h"
#include "protocol/socket.h"
#include "registry/hive.h"
#include "windows.h"

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kClients = 32;

struct Latencies {
    std::vector<double> micros;
    double percentile(double p) {
        if (micros.empty()) return 0;
        std::sort(micros.begin(), micros.end());
        return micros[std::min(micros.size() - 1, static_cast<size_t>(p * static_cast<double>(micros.size())))];
    }
};

// One soakclient with its output on a pipe that the main loop drains.
class Client {
public:
    Client(int slot, unsigned long generation) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        std::string program = std::string(TEST_PROGRAMS_DIR) + "/soakclient.exe";
        // appended, not "s" + std::to_string(slot): GCC 12 at -O3 warns about that falsely (-Wrestrict)
        std::string name = std::string("s").append(std::to_string(slot)), first = std::to_string(generation * 1000000);
        char *argv[] = {program.data(), name.data(), first.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = fds[0];
        ::fcntl(out_, F_SETFL, O_NONBLOCK);
    }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;
    ~Client() {
        if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0) ::kill(pid_, SIGKILL), ::waitpid(pid_, nullptr, 0);
        if (out_ >= 0) ::close(out_);
    }

    pid_t pid() const { return pid_; }

    void drain() {
        char buffer[8192];
        ssize_t n;
        while (out_ >= 0 && (n = ::read(out_, buffer, sizeof buffer)) > 0) text_.append(buffer, static_cast<size_t>(n));
    }
    // Kills it; false when it had ended on its own, which only a failing request does.
    bool kill() {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        drain();
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return true;
        std::fprintf(stderr, "soak: a client ended on its own with status %d\n", status);
        return false;
    }
    // Folds the complete "w NAME VALUE" lines into acknowledged; returns how many there were.
    size_t harvest(std::map<std::string, unsigned long> &acknowledged) {
        std::istringstream lines(text_.substr(0, text_.rfind('\n') + 1));
        text_.erase(0, text_.rfind('\n') + 1);
        std::string w, name;
        unsigned long value = 0;
        size_t n = 0;
        while (lines >> w >> name >> value) {
            acknowledged[name] = std::max(acknowledged[name], value);
            ++n;
        }
        return n;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string text_;
};

size_t entries_in(const std::string &folder) {
    std::error_code ec;
    size_t n = 0;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
}

// The server's descriptors and threads once they have held still for 300 ms: a client's connection
// closes a moment after the client ended.
std::pair<size_t, size_t> settled_counts(const std::string &proc) {
    auto counts = [&] { return std::make_pair(entries_in(proc + "/fd"), entries_in(proc + "/task")); };
    auto last = counts();
    auto still_since = Clock::now(), deadline = still_since + 10s;
    while (Clock::now() < deadline && Clock::now() - still_since < 300ms) {
        std::this_thread::sleep_for(20ms);
        if (auto now = counts(); now != last) {
            last = now;
            still_since = Clock::now();
        }
    }
    return last;
}

long resident_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    return -1;
}

// Waits until the device lists the process as ended: its connections are closed and the requests
// it had sent are done with, so a successor may use its value names.
void wait_ended_on_device(pid_t pid) {
    auto deadline = Clock::now() + 10s;
    while (Clock::now() < deadline) {
        auto reply = ce::call_server(ce::protocol::ListProcessesRequest{});
        if (!reply) return;
        auto it = std::find_if(reply->processes.begin(), reply->processes.end(),
                               [&](const ce::protocol::ProcessRecord &p) { return p.pid == static_cast<uint32_t>(pid); });
        if (it == reply->processes.end() || !it->running) return;
        std::this_thread::sleep_for(2ms);
    }
}

// A framed request and reply of a DWORD query's size to an echo thread, timed one by one.
Latencies bare_socket(int count) {
    Latencies l;
    bench::EchoSocket echo;
    if (!echo.ok()) return l;
    for (int i = 0; i < count; ++i) {
        auto t0 = Clock::now();
        echo.round_trip();
        l.micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    return l;
}

}  // namespace

int main(int argc, char **argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    if (seconds <= 0 || !bench::make_device_root()) return 1;
    const std::filesystem::path &root = bench::g_root;
    std::ofstream(root / "bench.reg") << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Bench]\n\"Delay\"=dword:3\n\n"
                                      << "[HKEY_LOCAL_MACHINE\\Drivers\\Bench\\nrvusb]\n\"Prefix\"=\"NRV\"\n"
                                      << "\"Dll\"=\"nrvusb.dll\"\n\"Index\"=dword:1\n\"RBNDelay\"=dword:0\n"
                                      << "\"Calib\"=\"0x0000,0x0000,0x2EC0,0x2EC0,0x0000,0x0000,0x0000\"\n";
    if (bench::run_cedev("boot") != 0 || bench::run_cedev("reg import " + (root / "bench.reg").string()) != 0 ||
        bench::run_cedev("device activate HKLM\\\\Drivers\\\\Bench\\\\nrvusb") != 0) {
        std::fprintf(stderr, "soak: cannot boot a device with its driver at %s\n", root.c_str());
        return 1;
    }
    pid_t server = 0;
    std::ifstream(root / "server.lock") >> server;
    const std::string proc = "/proc/" + std::to_string(server);
    Latencies bare = bare_socket(20000);

    std::map<std::string, unsigned long> acknowledged;
    std::vector<std::unique_ptr<Client>> clients(kClients);
    std::vector<unsigned long> generation(kClients, 0);
    // a first crowd for a few seconds: the allocator's arenas and the thread stacks it caches stay
    // behind, and the server is measured from there
    for (int i = 0; i < kClients; ++i) clients[i] = std::make_unique<Client>(i, ++generation[i]);
    std::this_thread::sleep_for(3s);
    for (auto &client : clients) {
        client->kill();
        client->harvest(acknowledged);
        wait_ended_on_device(client->pid());
    }
    ce::call_server(ce::protocol::DriverLogRequest{1});
    const auto [fds_before, threads_before] = settled_counts(proc);
    const long rss_before = resident_kib(server);

    // the probe is a well-behaved client among the hostile ones: its every query must be answered
    std::atomic<bool> probing{true};
    Latencies probe, loaded_bare;
    long probe_failures = 0;
    std::thread prober([&] {
        // a bare round trip after each query, under the same load: what the machine's scheduling
        // alone costs a request and its reply while the clients keep both cores busy
        bench::EchoSocket echo;
        HKEY key;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Bench", 0, 0, &key) != ERROR_SUCCESS) {
            ++probe_failures;
            return;
        }
        while (probing) {
            DWORD type = 0, value = 0, size = sizeof value;
            auto t0 = Clock::now();
            LONG r = RegQueryValueExW(key, L"Delay", NULL, &type, reinterpret_cast<BYTE *>(&value), &size);
            probe.micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            if (r != ERROR_SUCCESS || value != 3) ++probe_failures;
            if (echo.ok()) {
                t0 = Clock::now();
                echo.round_trip();
                loaded_bare.micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            }
            std::this_thread::sleep_for(1ms);
        }
        RegCloseKey(key);
    });

    for (int i = 0; i < kClients; ++i) clients[i] = std::make_unique<Client>(i, ++generation[i]);
    std::mt19937 random(20261212);
    size_t rounds = 0, kills = 0, failed_clients = 0;
    auto start = Clock::now(), end = start + std::chrono::seconds(seconds), next_kill = start, next_clear = start;
    while (Clock::now() < end) {
        for (auto &client : clients) {
            client->drain();
            rounds += client->harvest(acknowledged);
        }
        if (Clock::now() >= next_clear) {
            // the driver log keeps every request by design; emptied as `cedev log --clear` would
            ce::call_server(ce::protocol::DriverLogRequest{1});
            if (std::getenv("SOAK_TRACE"))
                std::printf("%5.1f s: resident %ld KiB\n", std::chrono::duration<double>(Clock::now() - start).count(),
                            resident_kib(server));
            next_clear += 1s;
        }
        if (Clock::now() >= next_kill) {
            int victim = static_cast<int>(random() % kClients);
            if (!clients[victim]->kill()) ++failed_clients;
            rounds += clients[victim]->harvest(acknowledged);
            wait_ended_on_device(clients[victim]->pid());
            clients[victim] = std::make_unique<Client>(victim, ++generation[victim]);
            ++kills;
            next_kill += 100ms;
        }
        std::this_thread::sleep_for(5ms);
    }
    for (auto &client : clients) {
        if (!client->kill()) ++failed_clients;
        rounds += client->harvest(acknowledged);
    }
    ce::call_server(ce::protocol::DriverLogRequest{1});
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    probing = false;
    prober.join();

    const auto [fds_after, threads_after] = settled_counts(proc);
    long rss_after = resident_kib(server);

    // halted first: a halt folds the journal into the hive, which then holds the whole registry
    bench::run_cedev("halt");
    ce::registry::Store store;
    auto parse = ce::registry::load_hive(root / "registry.reg", store);
    size_t lost = 0;
    for (const auto &[name, value] : acknowledged) {
        ce::registry::Value stored;
        std::u16string wide(name.begin(), name.end());
        if (store.query_value(ce::registry::Root::LocalMachine, u"Software\\Soak", wide, &stored) != ERROR_SUCCESS ||
            stored.data.size() != 4 ||
            (stored.data[0] | stored.data[1] << 8 | stored.data[2] << 16 | uint32_t(stored.data[3]) << 24) < value)
            ++lost;
    }
    if (std::getenv("SOAK_TRACE")) {
        std::ifstream log(root / "server.log");
        for (std::string line; std::getline(log, line);)
            if (line.find("dropped") != std::string::npos || line.find("cannot") != std::string::npos ||
                line.find("failed") != std::string::npos || line.find("Sanitizer") != std::string::npos)
                std::printf("server.log: %s\n", line.c_str());
    }
    bench::remove_device();

    double requests = 3.0 * static_cast<double>(rounds) + static_cast<double>(probe.micros.size());
    std::printf("soak: %d clients for %.1f s, %zu killed and replaced, %zu ended on their own\n", kClients, elapsed,
                kills, failed_clients);
    std::printf("requests: %.0f per second (%zu client rounds of write, read and driver request; %zu probe queries)\n",
                requests / elapsed, rounds, probe.micros.size());
    std::printf("acknowledged registry writes: %.0f per second\n", static_cast<double>(rounds) / elapsed);
    std::printf("probe query latency under load: median %.1f us, p99 %.1f us, max %.1f us, %ld failed\n",
                probe.percentile(0.5), probe.percentile(0.99), probe.percentile(1.0), probe_failures);
    std::printf("bare socket round trip, same run: median %.1f us, p99 %.1f us\n", bare.percentile(0.5),
                bare.percentile(0.99));
    std::printf("bare socket round trip under the load, after each probe query: median %.1f us, p99 %.1f us\n",
                loaded_bare.percentile(0.5), loaded_bare.percentile(0.99));
    std::printf("server: descriptors %zu -> %zu, threads %zu -> %zu, resident %ld -> %ld KiB (%+.1f %%)\n", fds_before,
                fds_after, threads_before, threads_after, rss_before, rss_after,
                100.0 * static_cast<double>(rss_after - rss_before) / static_cast<double>(rss_before));
    std::printf("hive: %s, %zu acknowledged values checked, %zu lost\n",
                parse ? ("does not parse: " + parse->reason).c_str() : "parses", acknowledged.size(), lost);
    bool ok = !parse && lost == 0 && failed_clients == 0 && probe_failures == 0 && fds_after == fds_before &&
              threads_after == threads_before && rss_after <= rss_before + rss_before / 10;
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
