// The device server under the worst: killed with kill -9 while programs run, loaded by 32 clients
// at once while clients are killed at random, writes that fail (no descriptor left to save the
// journal, a hive at its size bound, an import over that bound while a save is held) and the
// temporary hives a killed server leaves; its root's files changed behind its back (the screen cut
// short, the socket removed), boots that race, a full disk.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "device_fixture.h"
#include "protocol/protocol.h"
#include "protocol/socket.h"

extern char **environ;

namespace ce::test {
namespace {

using namespace std::chrono_literals;

constexpr unsigned kStartCapture = 0xF2808;

// Sanitizers hold freed memory back (quarantine, shadow), so there resident memory tells nothing.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kResidentMemoryTells = false;
#else
constexpr bool kResidentMemoryTells = true;
#endif

// A program started from the host with its output and error each in a file, to read at its end.
class Program {
public:
    Program(const Device &device, const std::filesystem::path &file, const std::vector<std::string> &args)
        : out_(device.root() / (file.stem().string() + ".out")), err_(device.root() / (file.stem().string() + ".err")) {
        std::vector<std::string> argv{file.string()}, env{"CE_ROOT=" + device.root().string()};
        argv.insert(argv.end(), args.begin(), args.end());
        for (char **e = environ; *e; ++e)
            if (!std::string_view(*e).starts_with("CE_ROOT=")) env.emplace_back(*e);
        std::vector<char *> argp, envp;
        for (std::string &a : argv) argp.push_back(a.data());
        for (std::string &e : env) envp.push_back(e.data());
        argp.push_back(nullptr);
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&pid_, argp[0], &actions, nullptr, argp.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;
    ~Program() {
        if (pid_ > 0 && exit_code_ < 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    bool started() const { return pid_ > 0; }
    // Whether it ended within the limit; its exit code is then in exit_code().
    bool ends_within(std::chrono::milliseconds limit) {
        int status = 0;
        bool ended = exit_code_ >= 0 || wait_until([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit);
        if (ended && exit_code_ < 0) exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return ended;
    }
    int exit_code() const { return exit_code_; }
    std::string out() const { return read_file(out_); }
    std::string err() const { return read_file(err_); }

private:
    std::filesystem::path out_, err_;
    pid_t pid_ = -1;
    int exit_code_ = -1;
};

// A dialog program in its message loop, the calibration program's worker polling the driver and
// a program blocked in WaitForSingleObject each end on their own once the server is killed, with
// one line saying why; a new boot finds what the registry acknowledged.
TEST(ServerKill, ProgramsNoticeAndEndWithOneLine) {
    Device device;
    activate_driver(device);
    Program dialog(device, Device::image_file("NrvusbLoader.exe"), {});
    ASSERT_EQ(device.cedev({"wait", "--window", "NRVTouch Driver Loader"}).exit_code, 0) << dialog.err();
    Program calib(device, Device::image_file("NrvusbCalib.exe"), {});
    ASSERT_TRUE(wait_until([&] { return driver_requests(device, kStartCapture) >= 1; }))
        << "the calibration's worker did not start a capture: " << calib.err();
    Program blocked(device, Device::program_file("secprobe"), {"block"});
    ASSERT_TRUE(wait_until([&] { return blocked.out() == "blocked\n"; })) << blocked.err();
    ASSERT_EQ(device.cedev({"reg", "set", "HKLM\\Software\\Kept", "Last", "REG_DWORD", "7"}).exit_code, 0);

    pid_t server = server_pid(device);
    ASSERT_GT(server, 0);
    ASSERT_EQ(::kill(server, SIGKILL), 0);
    struct Watched {
        const char *what;
        Program &program;
        std::string line;
    } watched[] = {
        {"dialog program", dialog, "NrvusbLoader.exe: the device server has gone\n"},
        {"calibration program", calib, "NrvusbCalib.exe: the device server has gone\n"},
        {"program blocked in WaitForSingleObject", blocked, "secprobe.exe: the device server has gone\n"},
    };
    for (Watched &w : watched) {
        // a second is what a person would wait; the bound leaves room for a loaded machine
        ASSERT_TRUE(w.program.ends_within(3s)) << w.what << " is still running after the server was killed; "
                                                << "its error output: " << w.program.err();
        EXPECT_EQ(w.program.exit_code(), 1) << w.what;
        EXPECT_EQ(w.program.err(), w.line) << w.what;
    }

    ASSERT_EQ(device.cedev({"boot"}).exit_code, 0);
    const nlohmann::json kept = device.reg_values("HKLM\\Software\\Kept", "Last");
    EXPECT_TRUE(kept.size() == 1 && kept[0]["data"] == 7) << kept.dump();
}

size_t entries_in(const std::filesystem::path &folder) {
    std::error_code ec;
    size_t n = 0;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
}

// A process's open descriptors and threads.
struct Counts {
    size_t fds = 0, threads = 0;
    explicit Counts(const std::filesystem::path &proc) : fds(entries_in(proc / "fd")), threads(entries_in(proc / "task")) {}
    bool operator==(const Counts &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Counts &c) {
    return out << c.fds << " descriptors and " << c.threads << " threads";
}

// The counts once they have held still for 300 ms: a client's connection closes a moment after it ended.
Counts settled(const std::filesystem::path &proc) {
    Counts last(proc);
    auto still_since = std::chrono::steady_clock::now(), deadline = still_since + 10s;
    while (std::chrono::steady_clock::now() < deadline && std::chrono::steady_clock::now() - still_since < 300ms) {
        struct timespec pause = {0, 20'000'000};
        nanosleep(&pause, nullptr);
        if (Counts now(proc); !(now == last)) {
            last = now;
            still_since = std::chrono::steady_clock::now();
        }
    }
    return last;
}

// Whether the device lists the process as ended: its connections are closed and the requests it
// had sent are done with, so a successor may use its value names.
bool ended_on_device(const Device &device, pid_t pid) {
    for (const nlohmann::json &process : device.processes())
        if (process["pid"] == pid) return process["running"] == false;
    return true;
}

// The "w NAME VALUE" lines of a soak client: each the registry acknowledged.
void note_acknowledged(const std::string &out, std::map<std::string, unsigned long> &acknowledged) {
    std::istringstream lines(out.substr(0, out.rfind('\n') + 1));
    std::string w, name;
    unsigned long value = 0;
    while (lines >> w >> name >> value) acknowledged[name] = std::max(acknowledged[name], value);
}

// A short soak (bench/soak.cpp is the long one): 32 clients write, read and ask the driver while
// one of them is killed every 100 ms; the server answers throughout, ends with the descriptors,
// threads and memory it had, and its hive holds every acknowledged write.
TEST(Soak, ServerAnswersWhileClientsAreKilled) {
    Device device;
    activate_driver(device);
    const pid_t server = server_pid(device);
    const std::filesystem::path proc = "/proc/" + std::to_string(server);

    constexpr int kClients = 32;
    struct Slot {
        std::unique_ptr<HostProcess> client;
        unsigned long generation = 0;
    } slots[kClients];
    std::map<std::string, unsigned long> acknowledged;
    int killed = 0;
    auto start = [&](int i) {
        Slot &slot = slots[i];
        ++slot.generation;
        slot.client = std::make_unique<HostProcess>(
            // the name appended, not "s" + std::to_string(i): GCC 12 at -O3 warns about that falsely (-Wrestrict)
            std::vector<std::string>{Device::program_file("soakclient").string(), std::string("s").append(std::to_string(i)),
                                     std::to_string(slot.generation * 1000000)},
            device.env());
    };
    auto stop = [&](int i) {
        HostProcess &client = *slots[i].client;
        ::kill(client.pid(), SIGKILL);
        int code = client.wait();
        EXPECT_EQ(code, 128 + SIGKILL) << "client s" << i << " ended on its own (2: no key or NRV1:, 3: a write "
                                       << "failed, 4: a read differed)";
        note_acknowledged(client.out(), acknowledged);
        EXPECT_TRUE(wait_until([&] { return ended_on_device(device, client.pid()); }))
            << "the server still lists killed client " << client.pid();
    };
    // the driver log keeps every request by design; it is emptied as `cedev log --clear` would, so that
    // what stays behind is what the connections left
    auto clear_driver_log = [&] { EXPECT_EQ(device.cedev({"log", "--clear"}).exit_code, 0); };

    // 5 s of the crowd with one client killed every 100 ms, the server asked every 500 ms
    auto churn = [&] {
        for (int i = 0; i < kClients; ++i) start(i);
        std::mt19937 random(20261212 + killed);
        const int killed_before = killed;
        auto end = std::chrono::steady_clock::now() + 5s;
        auto next_question = std::chrono::steady_clock::now() + 500ms;
        while (std::chrono::steady_clock::now() < end || killed < killed_before + 10) {
            int victim = static_cast<int>(random() % kClients);
            stop(victim);
            start(victim);
            ++killed;
            for (Slot &slot : slots) slot.client->poll_output();
            if (std::chrono::steady_clock::now() >= next_question) {
                CommandResult asked = device.cedev({"reg", "query", "HKLM\\Software\\Soak"});
                EXPECT_EQ(asked.exit_code, 0) << "the server stopped answering under load: " << asked.err;
                clear_driver_log();
                next_question += 500ms;
            }
            struct timespec pause = {0, 100'000'000};
            nanosleep(&pause, nullptr);
        }
        for (int i = 0; i < kClients; ++i) stop(i);
    };

    // A first round of the same churn leaves behind what the server keeps by design: the allocator's
    // arenas and the free space their heaps reached at the peak of the load (more on a busier
    // machine), the thread stacks it caches, every value the clients write. The server is measured
    // from there; a second round must leave it as it was, or something grows with each connection.
    for (int i = 0; i < kClients; ++i) start(i);
    for (Slot &slot : slots) {
        ASSERT_TRUE(wait_until([&] {
            const std::string &out = slot.client->poll_output();
            return std::count(out.begin(), out.end(), '\n') >= 32;
        })) << "each client writes its 32 values";
    }
    for (int i = 0; i < kClients; ++i) stop(i);
    churn();
    clear_driver_log();
    const Counts before = settled(proc);
    const long rss_before = resident_kib(server);
    churn();
    ASSERT_GT(acknowledged.size(), 0u) << "no write was acknowledged";

    clear_driver_log();
    EXPECT_TRUE(wait_until([&] { return Counts(proc) == before; }, 10s))
        << "the server has " << Counts(proc) << ", before " << before;
    long rss_after = resident_kib(server);
    if (kResidentMemoryTells) {
        EXPECT_LE(rss_after, rss_before + rss_before / 10) << "resident memory " << rss_after << " KiB, before "
                                                            << rss_before << " KiB";
    }

    // the hive must load as it is on disk, so the device is booted again from it
    ASSERT_EQ(device.cedev({"halt"}).exit_code, 0);
    CommandResult boot = device.cedev({"boot"});
    ASSERT_EQ(boot.exit_code, 0) << "the hive no longer loads: " << boot.err;
    std::map<std::string, unsigned long> stored;
    for (const nlohmann::json &value : device.reg_values("HKLM\\Software\\Soak")) {
        if (value["type"] != "REG_DWORD" || !value["data"].is_number()) continue;
        stored[value["name"]] = value["data"].get<unsigned long>();
    }
    for (const auto &[name, value] : acknowledged) {
        auto found = stored.find(name);
        ASSERT_NE(found, stored.end()) << name << " was acknowledged but is not in the hive";
        // a later write may have landed without its acknowledgement reaching the killed client
        EXPECT_GE(found->second, value) << name << " holds an older value than was acknowledged";
    }
}


// A connection that said Hello as a tool, and one request on it.
protocol::UniqueFd introduced(const Device &device) {
    protocol::UniqueFd fd = protocol::connect_unix(protocol::socket_path(device.root()));
    protocol::Frame reply;
    if (!fd ||
        !protocol::send_frame(fd.get(), static_cast<uint16_t>(protocol::RequestType::Hello),
                              protocol::encode(protocol::HelloRequest{u"failed-writes", 1})) ||
        protocol::recv_frame(fd.get(), reply) != protocol::RecvResult::Ok || reply.type == protocol::kRefusedType)
        return {};
    return fd;
}

template <class Request> std::optional<typename Request::Reply> ask(int fd, const Request &request) {
    protocol::Frame frame;
    typename Request::Reply reply;
    if (!protocol::send_frame(fd, static_cast<uint16_t>(Request::type), protocol::encode(request)) ||
        protocol::recv_frame(fd, frame) != protocol::RecvResult::Ok || !protocol::decode(frame.payload, reply))
        return std::nullopt;
    return reply;
}

// The values that fill the hive to its bound: of 1 MiB, the largest a value may be, against the
// built-in bound; under the sanitizers, where each save of a hive that size is slow, of 128 KiB
// against a bound of 1 MiB set in device.conf. Two fit, a third would pass the bound.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t kValueBytes = size_t{128} << 10;
constexpr const char *kHiveBound = "max_hive_bytes=1048576\n";
#else
constexpr size_t kValueBytes = size_t{1} << 20;
constexpr const char *kHiveBound = "";
#endif

// A .reg file setting HKLM\Software\Big\NAME to a REG_BINARY of kValueBytes.
std::string big_value_file(const std::string &name) {
    std::string text = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Big]\n\"" + name + "\"=hex:";
    for (size_t i = 0; i < kValueBytes; ++i) text += (i % 25 == 24) ? "5a,\\\n  " : "5a,";
    text.resize(text.size() - 1);
    return text + "\n";
}

constexpr uint32_t kHklm = 0x80000002u;

// A write the server reports as failed leaves no trace: the value is not found, neither on the
// connection that wrote it nor by a new one, nothing of it is on disk, and the next write that
// succeeds does not carry it to the disk. Each failure is one clear error.
TEST(FailedWrites, LeaveNoTraceInMemoryOrOnDisk) {
    Device device(false);
    std::ofstream(device.root() / "device.conf") << "screen=800x480\npanel=default\n" << kHiveBound;
    CommandResult boot = device.cedev({"boot"});
    ASSERT_EQ(boot.exit_code, 0) << boot.err;
    const pid_t server = server_pid(device);
    protocol::UniqueFd writer = introduced(device);
    ASSERT_TRUE(writer);
    ASSERT_EQ(device.cedev({"reg", "set", "HKLM\\Software\\Big", "Small", "REG_DWORD", "1"}).exit_code, 0);
    for (const char *name : {"One", "Two"}) {
        std::ofstream(device.root() / "big.reg", std::ios::binary | std::ios::trunc) << big_value_file(name);
        CommandResult imported = device.cedev({"reg", "import", (device.root() / "big.reg").string()});
        ASSERT_EQ(imported.exit_code, 0) << imported.err;
    }

    struct Case {
        const char *what;
        std::function<uint32_t()> write;  // the failing write's error
        uint32_t error;
        std::string logged;  // "" when the line cannot be written
        std::function<void()> after;  // puts back what the row took away
    };
    rlimit file_size{};
    const std::string big_file = (device.root() / "big.reg").string();
    std::string import_err;
    std::unique_ptr<HostProcess> held_write;
    Case cases[] = {
        {"the journal cannot be written: the server's file size bound",
         [&] {
             // past the bound a write fails with EFBIG (the server ignores the signal it would raise)
             EXPECT_EQ(::prlimit(server, RLIMIT_FSIZE, nullptr, &file_size), 0);
             rlimit low = file_size;
             low.rlim_cur = 32;  // the journal's header
             EXPECT_EQ(::prlimit(server, RLIMIT_FSIZE, &low, nullptr), 0);
             auto reply = ask(writer.get(), protocol::RegSetValueRequest{kHklm, u"Software\\Big", u"Lost", 4, {7, 0, 0, 0}});
             return reply ? reply->error : 0xFFFFFFFFu;
         },
         // the server's log passes the bound as well, so the line saying so cannot be written
         1013, "",
         [&] { EXPECT_EQ(::prlimit(server, RLIMIT_FSIZE, &file_size, nullptr), 0); }},
        {"the hive would pass its size bound",
         [&] {
             std::ofstream(big_file, std::ios::binary | std::ios::trunc) << big_value_file("Lost");
             CommandResult imported = device.cedev({"reg", "import", big_file});
             import_err = imported.err;
             EXPECT_EQ(imported.exit_code, 1);
             auto reply = ask(writer.get(), protocol::RegSetValueRequest{kHklm, u"Software\\Big", u"Lost", 3,
                                                                         protocol::Bytes(kValueBytes, 0x5a)});
             return reply ? reply->error : 0xFFFFFFFFu;
         },
         1816, "registry: change refused: the hive would hold",
         [&] {
             EXPECT_EQ(import_err, "cedev: cannot import " + big_file +
                                       ": the registry would pass its size bound: ERROR_NOT_ENOUGH_QUOTA (1816)\n");
         }},
        {"an import over the bound while a save is held: refused at once, without waiting for the save",
         [&] {
             EXPECT_EQ(device.cedev({"fault", "set", "registry.save"}).exit_code, 0);
             held_write = std::make_unique<HostProcess>(
                 std::vector<std::string>{kCedevPath, "reg", "set", "HKLM\\Software\\Big", "Small", "REG_DWORD", "3", "--root",
                                          device.root().string()},
                 device.env());
             EXPECT_TRUE(wait_until([&] { return device.log().find("a save waits while fault registry.save") != std::string::npos; }))
                 << device.log();
             std::ofstream(big_file, std::ios::binary | std::ios::trunc) << big_value_file("Lost");
             // a connection that gives up after 10 s: a refusal queued behind the held save never comes
             protocol::UniqueFd importer = introduced(device);
             timeval limit{10, 0};
             EXPECT_EQ(::setsockopt(importer.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit), 0);
             auto reply = ask(importer.get(), protocol::RegImportRequest{read_file(big_file)});
             return reply ? reply->error : 0xFFFFFFFFu;
         },
         1816, "registry: change refused: it adds at least",
         [&] {
             EXPECT_EQ(device.cedev({"fault", "clear", "registry.save"}).exit_code, 0);
             EXPECT_EQ(held_write->wait(std::chrono::seconds(30)), 0) << "the write held with the save did not land";
         }},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.write(), c.error);
        auto queried = ask(writer.get(), protocol::RegQueryValueRequest{kHklm, u"Software\\Big", u"Lost"});
        ASSERT_TRUE(queried) << "the writer's connection was dropped";
        EXPECT_EQ(queried->error, 2u) << "the failed write is seen on its own connection";
        EXPECT_FALSE(on_disk(device, "Lost")) << "the failed write is on disk";
        EXPECT_NE(device.log().find(c.logged), std::string::npos) << device.log();
        c.after();

        CommandResult lost = device.cedev({"reg", "query", "HKLM\\Software\\Big", "Lost"});
        EXPECT_EQ(lost.exit_code, 1) << "the failed write is seen by a new connection";
        ASSERT_EQ(device.cedev({"reg", "set", "HKLM\\Software\\Big", "Small", "REG_DWORD", "2"}).exit_code, 0)
            << "the server no longer writes";
        EXPECT_FALSE(on_disk(device, "Lost")) << "the next save carried the failed write";
        // the largest hive still exports whole, in one reply
        CommandResult exported = device.cedev({"reg", "export"});
        EXPECT_EQ(exported.exit_code, 0) << exported.err;
        EXPECT_GT(exported.out.size(), 6 * kValueBytes);
        EXPECT_NE(exported.out.find("\"Two\"=hex:5a,"), std::string::npos);
    }
}

// A server killed between writing its temporary hive and renaming it leaves the temporary file;
// the next boot removes it, says so, and keeps the hive.
TEST(FailedWrites, BootRemovesStaleTemporaryHives) {
    Device device;
    ASSERT_EQ(device.cedev({"reg", "set", "HKLM\\Software\\Kept", "Last", "REG_DWORD", "7"}).exit_code, 0);
    pid_t server = server_pid(device);
    ASSERT_EQ(::kill(server, SIGKILL), 0);
    ASSERT_TRUE(wait_until([&] { return ::kill(server, 0) != 0; }));
    const std::filesystem::path stale = device.root() / ".registry.reg.Ab12Cd";
    std::ofstream(stale) << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Half";
    CommandResult boot = device.cedev({"boot"});
    ASSERT_EQ(boot.exit_code, 0) << boot.err;
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_NE(device.log().find("removed .registry.reg.Ab12Cd, a temporary hive left by a server that ended while saving"),
              std::string::npos)
        << device.log();
    const nlohmann::json kept = device.reg_values("HKLM\\Software\\Kept", "Last");
    EXPECT_EQ(kept, nlohmann::json::parse(R"([{"name": "Last", "type": "REG_DWORD", "size": 4, "data": 7, "hex": "07000000"}])"));
}

// Writes of 300 KiB values, each batch a good part of what makes the journal due to be folded into
// the hive, so that folds (the whole hive written and renamed, the journal started anew) run one
// after another; the server is killed with kill -9 at a random moment among them, three times, the
// last time after at least one fold.
// Each boot finds every acknowledged value (or the one whose write was cut off), and boots.
TEST(ServerKill, AcknowledgedWritesSurviveKillsDuringFolds) {
    Device device;
    constexpr uint32_t kNames = 6;
    constexpr size_t kBytes = 300 * 1024;
    std::mt19937 random(std::random_device{}());
    uint32_t acknowledged[kNames] = {}, cut_off[kNames] = {}, counter = 0;
    auto name_of = [](uint32_t n) { return u"v" + std::u16string(1, static_cast<char16_t>(u'0' + n % kNames)); };
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("kill " + std::to_string(round));
        const pid_t server = server_pid(device);
        ASSERT_GT(server, 0);
        protocol::UniqueFd writer = introduced(device);
        ASSERT_TRUE(writer);
        auto created = ask(writer.get(), protocol::RegCreateKeyRequest{kHklm, u"Software\\Folds"});
        ASSERT_TRUE(created && created->error == 0);
        const auto delay = std::chrono::milliseconds(random() % 1200);
        std::atomic<int> written{0};
        // once a write has landed (a slow build may take a while over the first), at a random moment;
        // the last round not before a fold has run, which short delays under a slow build may not
        // have let happen yet
        std::thread killer([&] {
            wait_until([&] { return written > 0; });
            if (round == 3) wait_until([&] { return count_of(device.log(), "registry: folded") >= 1; });
            std::this_thread::sleep_for(delay);
            ::kill(server, SIGKILL);
        });
        std::fill(std::begin(cut_off), std::end(cut_off), 0);
        for (;;) {
            const uint32_t n = ++counter;
            protocol::Bytes data(kBytes, static_cast<uint8_t>(n));
            std::memcpy(data.data(), &n, sizeof n);
            auto reply = ask(writer.get(), protocol::RegSetValueRequest{kHklm, u"Software\\Folds", name_of(n), 3, data});
            if (!reply) {
                cut_off[n % kNames] = n;
                break;
            }
            ++written;
            if (reply->error != 0) {
                ADD_FAILURE() << "write " << n << " failed with " << reply->error;
                break;
            }
            acknowledged[n % kNames] = n;
        }
        killer.join();
        ASSERT_TRUE(wait_until([&] { return ::kill(server, 0) != 0; }));
        CommandResult boot = device.cedev({"boot"});
        ASSERT_EQ(boot.exit_code, 0) << boot.err << device.log();
        protocol::UniqueFd reader = introduced(device);
        for (uint32_t i = 0; i < kNames; ++i) {
            if (acknowledged[i] == 0) continue;
            auto value = ask(reader.get(), protocol::RegQueryValueRequest{kHklm, u"Software\\Folds", name_of(i)});
            ASSERT_TRUE(value && value->error == 0 && value->data.size() == kBytes) << "value " << i << " is gone";
            uint32_t found = 0;
            std::memcpy(&found, value->data.data(), sizeof found);
            EXPECT_TRUE(found == acknowledged[i] || (cut_off[i] && found == cut_off[i]))
                << "value " << i << " holds write " << found << ", acknowledged " << acknowledged[i];
            // a write cut off by the kill that still landed is what the value holds from now on
            acknowledged[i] = found;
        }
    }
    EXPECT_GE(count_of(device.log(), "registry: folded"), 1u) << "no fold ran: " << device.log();
}

// The screen is the server's memory, sealed: cutting it short through the root's link fails, and
// the server and a program drawing on it go on. It was a file, and the server died of SIGBUS at
// the next change of the windows.
TEST(RootTampering, ScreenCutShortBehindTheServersBackHarmsNothing) {
    struct Case {
        const char *what;
        off_t size;
    } cases[] = {{"cut to nothing", 0}, {"cut to its first page", 4096}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Device device;
        pid_t server = server_pid(device);
        Program loader(device, Device::image_file("NrvusbLoader.exe"), {});
        ASSERT_EQ(device.cedev({"wait", "--window", "NRVTouch Driver Loader"}).exit_code, 0) << loader.err();
        ::truncate((device.root() / "screen").c_str(), c.size);
        // the dialog goes away (the server lays out the windows anew) and a new program draws
        ASSERT_EQ(device.cedev({"key", "ESC"}).exit_code, 0);
        ASSERT_TRUE(loader.ends_within(10s)) << "the loader did not end on Escape: " << loader.err();
        EXPECT_EQ(loader.exit_code(), 0) << loader.err();
        EXPECT_EQ(loader.err(), "");
        Program again(device, Device::image_file("NrvusbLoader.exe"), {});
        EXPECT_EQ(device.cedev({"wait", "--window", "NRVTouch Driver Loader"}).exit_code, 0) << again.err();
        EXPECT_EQ(::kill(server, 0), 0) << "the server died; its log:\n" << device.log();
        gdi::Surface shot = device.shot();
        EXPECT_EQ(shot.width(), 800);
        EXPECT_EQ(shot.height(), 480);
    }
}

// A socket removed behind the server's back: boot says what is going on instead of starting a
// second server, and halt finds the server by its lock and stops it. Boot used to say the device
// runs while halt said it did not, and the server was left to itself.
TEST(RootTampering, SocketRemovedIsNoticedAndHaltStillStopsTheServer) {
    Device device;
    pid_t server = server_pid(device);
    ASSERT_GT(server, 0);
    ASSERT_TRUE(std::filesystem::remove(device.root() / "server.sock"));
    CommandResult boot = device.cedev({"boot"});
    EXPECT_EQ(boot.exit_code, 1);
    EXPECT_EQ(boot.err, "cedev: cannot boot " + device.root().string() + ": its server runs (pid " +
                            std::to_string(server) + ") but its socket is gone: cedev halt, then boot\n");
    CommandResult halt = device.cedev({"halt"});
    EXPECT_EQ(halt.exit_code, 0) << halt.err;
    EXPECT_EQ(halt.out, "device at " + device.root().string() + " halted (its socket was gone)\n");
    EXPECT_TRUE(wait_until([&] { return ::kill(server, 0) != 0; })) << "the server still runs";
    EXPECT_NE(device.log().find("device " + device.root().string() + " halted"), std::string::npos) << device.log();
    boot = device.cedev({"boot"});
    EXPECT_EQ(boot.exit_code, 0) << boot.err;
    EXPECT_EQ(device.cedev({"ps"}).exit_code, 0);
}

// The servers of a root: processes "cedev serve --root ROOT".
int servers_of(const std::filesystem::path &root) {
    int n = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        std::string line = read_file(it->path() / "cmdline");
        std::replace(line.begin(), line.end(), '\0', ' ');
        if (line.find(" serve --root " + root.string() + " ") != std::string::npos) ++n;
    }
    return n;
}

// Three boots at once on a root that does not exist yet, a few times: every one succeeds, one
// starts the server and the others find it running. Four of six such boots used to fail.
TEST(RootTampering, ConcurrentBootsOnANewRootStartOneServer) {
    Device holder(false);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::filesystem::path root = holder.root() / ("device" + std::to_string(round));
        CommandResult boots[3];
        {
            std::vector<std::jthread> threads;
            for (CommandResult &result : boots)
                threads.emplace_back([&] { result = run_command({kCedevPath, "boot", "--root", root.string()}); });
        }
        int started = 0, found = 0;
        for (const CommandResult &boot : boots) {
            EXPECT_EQ(boot.exit_code, 0) << boot.err;
            started += boot.out.starts_with("device at " + root.string() + " is running (screen");
            found += boot.out == "device at " + root.string() + " is already running\n";
        }
        EXPECT_EQ(started, 1) << boots[0].out << boots[1].out << boots[2].out;
        EXPECT_EQ(found, 2) << boots[0].out << boots[1].out << boots[2].out;
        EXPECT_EQ(servers_of(root), 1);
        EXPECT_EQ(run_command({kCedevPath, "halt", "--root", root.string()}).exit_code, 0);
    }
}

// A small tmpfs at a folder, unmounted at the end; mounted() is false where this user cannot mount.
class SmallDisk {
public:
    SmallDisk(const std::filesystem::path &folder, uint64_t bytes) : folder_(folder) {
        std::filesystem::create_directories(folder);
        std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0) mounted_ = true;
        else error_ = std::strerror(errno);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;
    ~SmallDisk() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string &error() const { return error_; }
    uint64_t free_bytes() const {
        struct statvfs fs {};
        return ::statvfs(folder_.c_str(), &fs) == 0 ? uint64_t(fs.f_bavail) * fs.f_frsize : 0;
    }
    // Writes a file until the disk has no byte left.
    void fill() const {
        int fd = ::open((folder_ / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        std::string chunk(1 << 20, 'x');
        for (size_t size = chunk.size(); size >= 512; size /= 2)
            while (::write(fd, chunk.data(), size) == static_cast<ssize_t>(size)) {
            }
        ::close(fd);
    }

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
    std::string error_;
};

// The bytes of the files in a folder and below it.
uint64_t bytes_in(const std::filesystem::path &folder) {
    uint64_t total = 0;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) total += it->file_size();
    return total;
}

// The temporary copies a boot left in a folder (".NAME.XXXXXX").
std::vector<std::string> temporaries_in(const std::filesystem::path &folder) {
    std::vector<std::string> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().starts_with(".")) found.push_back(it->path().filename().string());
    return found;
}

// A full disk: a device booted before it filled halts and boots again, runs its programs from the
// image and its screen (memory reserved at boot, not a sparse file) draws; a new root on a full
// disk fails with one line naming the file it could not write, and leaves no partial copy. Boot
// used to copy the programs into every root, again after a change, and fail on a full disk,
// leaving its partial copy to eat the rest of it; the server died of SIGBUS drawing on a screen
// file with no space.
TEST(RootTampering, FullDiskNeitherBreaksABootNorIsEatenByOne) {
    struct Case {
        const char *what;
        bool boots_first;  // booted once before the disk fills
    } cases[] = {
        {"a device booted, then the disk full", true},
        {"a new device on a full disk", false},
    };
    Device holder(false);
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SmallDisk disk(holder.root() / ("disk" + std::to_string(++n)), 4u << 20);
        if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs for a full disk here: " << disk.error();
        std::filesystem::path root = holder.root() / ("disk" + std::to_string(n)) / "device";
        auto cedev = [&](std::vector<std::string> args) {
            args.insert(args.begin() + 1, {"--root", root.string()});
            args.insert(args.begin(), kCedevPath);
            return run_command(args);
        };
        if (c.boots_first) {
            ASSERT_EQ(cedev({"boot"}).exit_code, 0);
            EXPECT_EQ(bytes_in(root / "fs"), 0u) << "boot copies no program into the root";
            disk.fill();
            ASSERT_LT(disk.free_bytes(), 4096u);
            ASSERT_EQ(cedev({"halt"}).exit_code, 0);
            CommandResult boot = cedev({"boot"});
            EXPECT_EQ(boot.exit_code, 0) << boot.err;
            HostProcess loader({Device::image_file("NrvusbLoader.exe").string()}, {"CE_ROOT=" + root.string()});
            EXPECT_EQ(cedev({"wait", "--window", "NRVTouch Driver Loader"}).exit_code, 0);
            CommandResult shot = cedev({"shot", (holder.root() / "full.png").string()});
            EXPECT_EQ(shot.exit_code, 0) << shot.err;
            EXPECT_EQ(cedev({"ps"}).exit_code, 0) << "the server does not answer; its log:\n" << read_file(root / "server.log");
            cedev({"halt"});
        } else {
            std::filesystem::create_directories(root);
            disk.fill();
            ASSERT_LT(disk.free_bytes(), 4096u);
            CommandResult boot = cedev({"boot"});
            EXPECT_EQ(boot.exit_code, 1);
            EXPECT_TRUE(boot.err.starts_with("cedev: cannot boot " + root.string() + ": cannot write " + root.string() + "/") &&
                        boot.err.ends_with(": No space left on device\n"))
                << boot.err;
            EXPECT_EQ(std::count(boot.err.begin(), boot.err.end(), '\n'), 1) << boot.err;
            EXPECT_TRUE(temporaries_in(root).empty()) << "left behind: " << temporaries_in(root)[0];
        }
    }
}

}  // namespace
}  // namespace ce::test
