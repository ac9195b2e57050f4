// What one acknowledged registry write costs against what the hive holds. A device is booted for
// each hive size (the image's hive, then 1, 4 and 8 MiB of text, the last just under the hive's
// bound), its hive filled with REG_BINARY values by imports; then one writer sets a DWORD (one of
// 16 names, so the hive keeps its size) and times each write from its request to its reply, which
// comes once the write is on disk. Rounds go over every device in turn, so that each size meets the
// same machine. Prints each size's median, p99 and max, and their ratio to the smallest hive's.
//   registry_write_bench [ROUNDS] [WRITES]      (10 rounds of 200 writes per device when left out)
// CEDEV names the cedev (and so the server) measured; CEDEV_BEFORE another build's, measured in the
// same run, interleaved with the first round by round (e.g. a build of the commit before a change).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench_registry.h"
#include "protocol/protocol.h"
#include "protocol/socket.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace ce::protocol;

constexpr uint32_t kHklm = 0x80000002u;
constexpr size_t kMiB = size_t{1} << 20;
constexpr size_t kBound = 8 * kMiB;

using bench::ask;
using bench::percentile;

// A .reg file setting HKLM\Software\Fill\NAME to a REG_BINARY of the size.
std::string binary_value_file(const std::string &name, size_t bytes) { return bench::binary_value_file("Software\\Fill", name, bytes); }

// One booted device with its writer's connection, halted and removed at the end.
class Device {
public:
    Device(std::string cedev, std::string label, size_t target) : cedev_(std::move(cedev)), label_(std::move(label)), target_(target) {
        char pattern[] = "/tmp/ce-regbench-XXXXXX";
        if (!::mkdtemp(pattern)) return;
        root_ = pattern;
        if (run("boot") != 0) return;
        fd_ = connect_unix(socket_path(root_));
        Frame reply;
        if (!fd_ || !send_frame(fd_.get(), static_cast<uint16_t>(RequestType::Hello), encode(HelloRequest{u"bench", 1})) ||
            recv_frame(fd_.get(), reply) != RecvResult::Ok || reply.type == kRefusedType)
            fd_ = {};
    }
    Device(const Device &) = delete;
    Device &operator=(const Device &) = delete;
    ~Device() {
        if (root_.empty()) return;
        run("halt");
        std::filesystem::remove_all(root_);
    }

    // Fills the hive with 256 KiB values, then one that brings it just under the target.
    bool fill() {
        auto created = fd_ ? ask(fd_.get(), RegCreateKeyRequest{kHklm, u"Software\\Bench"}) : std::nullopt;
        if (!created || created->error != 0) return false;
        for (int n = 0; target_ > 0; ++n) {
            size_t now = hive_bytes();
            if (now == 0) return false;
            if (now + 64 * 1024 > target_) break;
            // "5a," per byte and a line break every 25: about 3.16 bytes of text each
            size_t raw = std::min<size_t>(256 * 1024, (target_ - now - 16 * 1024) * 100 / 316);
            auto reply = ask(fd_.get(), RegImportRequest{binary_value_file("v" + std::to_string(n), raw)});
            if (!reply || reply->error != 0) return false;
        }
        bytes_ = hive_bytes();
        return bytes_ > 0;
    }

    // Times writes acknowledged writes into latency (ms); false on a failed write.
    bool write(int count, std::vector<double> &latency) {
        for (int i = 0; i < count; ++i, ++n_) {
            std::u16string name = u"w" + std::u16string(1, static_cast<char16_t>(u'a' + n_ % 16));
            auto t0 = Clock::now();
            auto reply = ask(fd_.get(), RegSetValueRequest{kHklm, u"Software\\Bench", name, 4,
                                                           {uint8_t(n_), uint8_t(n_ >> 8), uint8_t(n_ >> 16), uint8_t(n_ >> 24)}});
            latency.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            if (!reply || reply->error != 0) return false;
        }
        return true;
    }

    // How many times the server wrote the whole hive in the background, by its log.
    int folds() const {
        std::ifstream log(root_ / "server.log");
        int count = 0;
        for (std::string line; std::getline(log, line);) count += line.find("registry: folded") != std::string::npos;
        return count;
    }

    bool ready() const { return static_cast<bool>(fd_); }
    const std::string &label() const { return label_; }
    size_t bytes() const { return bytes_; }

private:
    int run(const std::string &args) {
        std::string command = cedev_ + " " + args + " --root " + root_.string() + " >/dev/null";
        return std::system(command.c_str());
    }
    size_t hive_bytes() {
        auto reply = ask(fd_.get(), RegExportRequest{0, u""});
        return reply && reply->error == 0 ? reply->text.size() : 0;
    }

    std::string cedev_, label_;
    size_t target_;
    std::filesystem::path root_;
    UniqueFd fd_;
    size_t bytes_ = 0;
    uint32_t n_ = 0;
};

}  // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int writes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    struct Build {
        std::string name, cedev;
    };
    std::vector<Build> builds;
    if (const char *before = std::getenv("CEDEV_BEFORE"); before && *before) builds.push_back({"before", before});
    const char *after = std::getenv("CEDEV");
    builds.push_back({builds.empty() ? "measured" : "after", after && *after ? after : CEDEV_PATH});
    const size_t targets[] = {0, 1 * kMiB, 4 * kMiB, kBound - 16 * 1024};

    std::vector<std::unique_ptr<Device>> devices;
    for (const Build &build : builds) {
        for (size_t target : targets) {
            auto device = std::make_unique<Device>(build.cedev, build.name, target);
            if (!device->ready() || !device->fill()) {
                std::fprintf(stderr, "registry_write_bench: cannot boot and fill a device (%s, %zu bytes)\n",
                             build.name.c_str(), target);
                return 1;
            }
            std::fprintf(stderr, "%s: hive of %zu bytes ready\n", build.name.c_str(), device->bytes());
            devices.push_back(std::move(device));
        }
    }
    std::vector<std::vector<double>> latency(devices.size());
    bool failed = false;
    for (size_t d = 0; d < devices.size(); ++d) devices[d]->write(20, latency[d]);  // uncounted
    for (auto &l : latency) l.clear();
    for (int round = 0; round < rounds && !failed; ++round)
        for (size_t d = 0; d < devices.size() && !failed; ++d) failed = !devices[d]->write(writes, latency[d]);

    std::printf("%d rounds of %d writes per device, one writer, interleaved\n", rounds, writes);
    std::printf("| server | hive bytes | writes | median ms | p99 ms | max ms | median / smallest | p99 / smallest | folds |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    for (size_t d = 0; d < devices.size(); ++d) {
        size_t first = d - d % std::size(targets);
        std::printf("| %s | %zu | %zu | %.2f | %.2f | %.2f | %.2f | %.2f | %d |\n", devices[d]->label().c_str(),
                    devices[d]->bytes(), latency[d].size(), percentile(latency[d], 0.5), percentile(latency[d], 0.99),
                    percentile(latency[d], 1.0), percentile(latency[d], 0.5) / percentile(latency[first], 0.5),
                    percentile(latency[d], 0.99) / percentile(latency[first], 0.99), devices[d]->folds());
    }
    if (failed) std::printf("a write failed\n");
    return failed ? 1 : 0;
}
