// The device server's registry: queries answered from the saved state while a save waits, the
// changes that arrive meanwhile saved together, each writer told what its change did in the state
// the hive holds, and a save that fails leaving no trace of any change in it.
#include "server/registry_service.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <future>
#include <thread>
#include <tuple>
#include <vector>

#include "kernel/text.h"
#include "winerror.h"
#include "winreg.h"

namespace ce::server {
namespace {

using namespace std::chrono_literals;
using registry::Disposition;
using registry::Store;

constexpr registry::Root kLm = registry::Root::LocalMachine;
// How long a change started on another thread may take before the test gives up on it.
constexpr auto kLimit = 30s;

registry::Value dword(std::u16string name, uint32_t number) {
    return {std::move(name), REG_DWORD,
            {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number >> 16),
             static_cast<uint8_t>(number >> 24)}};
}

// The DWORD under HKLM\Software\Kept, or -1 when there is none.
int64_t kept(const Store &store, std::u16string_view name) {
    registry::Value value;
    if (store.query_value(kLm, u"Software\\Kept", name, &value) != ERROR_SUCCESS || value.data.size() != 4) return -1;
    return value.data[0] | value.data[1] << 8 | value.data[2] << 16 | int64_t{value.data[3]} << 24;
}

// As the server's RegSetValueEx: the value set under HKLM\Software\Kept, and its edit.
ChangeResult set_change(Store &store, registry::Value value) {
    uint32_t error = store.set_value(kLm, u"Software\\Kept", value);
    if (error != ERROR_SUCCESS) return {error, std::nullopt};
    return {error, registry::Edit::set_value(kLm, u"Software\\Kept", std::move(value))};
}

std::string file_text(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class RegistryServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string folder = ::testing::TempDir() + "registry_service_test.XXXXXX";
        ASSERT_NE(::mkdtemp(folder.data()), nullptr);
        dir_ = folder;
        std::ofstream(hive()) << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Kept]\n\"Old\"=dword:00000001\n";
        service_.emplace(hive());
        service_->hold_saves_while([this] {
            asked_ = true;
            return held_.load();
        });
        ASSERT_FALSE(service_->load());
    }
    void TearDown() override {
        held_ = false;
        service_.reset();
        std::filesystem::remove_all(dir_);
    }

    std::filesystem::path hive() const { return dir_ / "registry.reg"; }
    std::filesystem::path journal() const { return dir_ / "registry.journal"; }

    // A change on a thread of its own: its result comes once the save that holds it has ended.
    std::future<uint32_t> start(RegistryService::Change change) {
        return std::async(std::launch::async, [this, change] { return service_->change(change); });
    }
    std::future<uint32_t> set(std::u16string name, uint32_t number) {
        return start([name, number](Store &store) {
            return set_change(store, dword(name, number));
        });
    }
    // As the server's RegCreateKeyEx: only a key created is a change.
    std::future<uint32_t> create(std::u16string path, Disposition *disposition) {
        return start([path, disposition](Store &store) {
            uint32_t error = store.create_key(kLm, path, disposition);
            if (error != ERROR_SUCCESS || *disposition != Disposition::Created) return ChangeResult{error, std::nullopt};
            return ChangeResult{error, registry::Edit::create_key(kLm, path)};
        });
    }
    // Holds saves and starts a change, which is then being saved: what comes next waits for it.
    std::future<uint32_t> first_save_held() {
        held_ = true;
        std::future<uint32_t> first = set(u"First", 1);
        auto deadline = std::chrono::steady_clock::now() + kLimit;
        while (!asked_ && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
        EXPECT_TRUE(asked_) << "the first change never reached its save";
        return first;
    }
    // Waits until n changes wait for the next save, so that they go out together.
    void wait_queued(size_t n) {
        auto deadline = std::chrono::steady_clock::now() + kLimit;
        while (service_->queued() < n && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
        ASSERT_EQ(service_->queued(), n) << "changes waiting for the next save";
    }
    int64_t query(std::u16string_view name) {
        return service_->read([&](const Store &store) { return kept(store, name); });
    }
    // The registry a boot finds on disk: the service ends as if killed (nothing folded at its end),
    // and a new one loads the hive and replays the journal.
    Store on_disk() {
        service_.reset();
        service_.emplace(hive());
        EXPECT_FALSE(service_->load());
        return service_->read([](const Store &store) { return store; });
    }

    std::filesystem::path dir_;
    std::optional<RegistryService> service_;
    std::atomic<bool> held_{false}, asked_{false};
};

bool ended(std::future<uint32_t> &result) { return result.wait_for(kLimit) == std::future_status::ready; }

TEST_F(RegistryServiceTest, QueriesAreAnsweredWhileASaveWaitsAndTheChangesQueuedMeanwhileLand) {
    const std::string hive_before = file_text(hive());
    std::future<uint32_t> first = first_save_held();
    Disposition one{}, two{};
    std::future<uint32_t> queued[] = {set(u"A", 2), set(u"B", 3), create(u"Software\\New", &one),
                                      create(u"Software\\New", &two)};
    wait_queued(4);

    // answered from the hive as saved, while every change waits for the save held up
    EXPECT_EQ(query(u"Old"), 1);
    EXPECT_EQ(query(u"First"), -1) << "a change is seen before the hive holds it";
    EXPECT_FALSE(service_->read([](const Store &store) { return store.key_exists(kLm, u"Software\\New"); }));
    EXPECT_EQ(file_text(hive()), hive_before);
    EXPECT_EQ(first.wait_for(0s), std::future_status::timeout) << "a change was acknowledged before its save";
    for (std::future<uint32_t> &change : queued)
        EXPECT_EQ(change.wait_for(0s), std::future_status::timeout) << "a change was acknowledged before its save";

    held_ = false;
    ASSERT_TRUE(ended(first));
    EXPECT_EQ(first.get(), 0u);
    for (std::future<uint32_t> &change : queued) {
        ASSERT_TRUE(ended(change));
        EXPECT_EQ(change.get(), 0u);
    }
    // each creator is told what its own change did: one made the key, the other found it
    EXPECT_NE(one, two) << "both creators were told " << (one == Disposition::Created ? "created" : "opened");
    EXPECT_EQ(query(u"First"), 1);
    EXPECT_EQ(query(u"A"), 2);
    EXPECT_EQ(query(u"B"), 3);
    Store on_disk = this->on_disk();
    EXPECT_EQ(kept(on_disk, u"First"), 1);
    EXPECT_EQ(kept(on_disk, u"A"), 2);
    EXPECT_EQ(kept(on_disk, u"B"), 3);
    EXPECT_TRUE(on_disk.key_exists(kLm, u"Software\\New"));
}

// The journal cannot grow while a save waits (a file size bound), so that save and the next fail:
// every writer gets ERROR_CANTWRITE, and no change of theirs is seen or kept, not even the second
// creator's "opened", which rested on the first creator's change.
TEST_F(RegistryServiceTest, AFailedSaveFailsEveryChangeInItAndLeavesNoTrace) {
    const std::string hive_before = file_text(hive());
    const std::string journal_before = file_text(journal());
    std::future<uint32_t> first = first_save_held();
    Disposition one{}, two{};
    std::future<uint32_t> queued[] = {set(u"A", 2), set(u"B", 3), create(u"Software\\Gone", &one),
                                      create(u"Software\\Gone", &two)};
    wait_queued(4);
    // past the bound a write fails with EFBIG, the signal it would raise ignored as the server does
    auto former_handler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit former{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &former), 0);
    rlimit bound = former;
    bound.rlim_cur = journal_before.size();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &bound), 0);
    held_ = false;
    ASSERT_TRUE(ended(first));
    EXPECT_EQ(first.get(), uint32_t{ERROR_CANTWRITE});
    for (std::future<uint32_t> &change : queued) {
        ASSERT_TRUE(ended(change));
        EXPECT_EQ(change.get(), uint32_t{ERROR_CANTWRITE});
    }
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &former), 0);
    ::signal(SIGXFSZ, former_handler);

    for (std::u16string_view name : {u"First", u"A", u"B"}) EXPECT_EQ(query(name), -1) << utf16_to_utf8(name);
    EXPECT_FALSE(service_->read([](const Store &store) { return store.key_exists(kLm, u"Software\\Gone"); }));
    EXPECT_EQ(file_text(hive()), hive_before);
    EXPECT_EQ(file_text(journal()), journal_before) << "a failed batch is left in the journal";
    // the next save carries none of them
    std::future<uint32_t> next = set(u"Next", 4);
    ASSERT_TRUE(ended(next));
    EXPECT_EQ(next.get(), 0u);
    Store on_disk = this->on_disk();
    EXPECT_EQ(kept(on_disk, u"Next"), 4);
    EXPECT_EQ(kept(on_disk, u"Old"), 1);
    for (std::u16string_view name : {u"First", u"A", u"B"}) EXPECT_EQ(kept(on_disk, name), -1) << utf16_to_utf8(name);
    EXPECT_FALSE(on_disk.key_exists(kLm, u"Software\\Gone"));
}

// A change that would take the hive over its bound, saved together with others: it alone fails.
TEST_F(RegistryServiceTest, OnlyTheChangeOverTheHivesBoundFailsInItsSave) {
    service_->bound(4096);
    std::future<uint32_t> first = first_save_held();
    std::future<uint32_t> small = set(u"Small", 5);
    std::future<uint32_t> large = start([](Store &store) {
        return set_change(store, {u"Large", REG_BINARY, std::vector<uint8_t>(8192, 0xAB)});
    });
    std::future<uint32_t> after = set(u"After", 6);
    wait_queued(3);
    held_ = false;
    for (auto [name, result, expected] : {std::tuple{"First", &first, ERROR_SUCCESS}, {"Small", &small, ERROR_SUCCESS},
                                          {"Large", &large, ERROR_NOT_ENOUGH_QUOTA}, {"After", &after, ERROR_SUCCESS}}) {
        ASSERT_TRUE(ended(*result)) << name;
        EXPECT_EQ(result->get(), uint32_t(expected)) << name;
    }
    Store on_disk = this->on_disk();
    EXPECT_EQ(kept(on_disk, u"Small"), 5);
    EXPECT_EQ(kept(on_disk, u"After"), 6);
    EXPECT_FALSE(service_->read([](const Store &store) {
        registry::Value value;
        return store.query_value(kLm, u"Software\\Kept", u"Large", &value) == ERROR_SUCCESS;
    })) << "the change over the bound is seen";
}

// A change sure to pass the hive's bound is told so from the registry as saved, at once, even while
// a save is held: it never waits in the queue. Once a save is published its size is the one judged.
TEST_F(RegistryServiceTest, AChangeSureToPassTheBoundIsToldSoWithoutWaitingForASave) {
    Store loaded;
    ASSERT_FALSE(registry::load_hive(hive(), loaded));
    const size_t bytes = registry::export_reg(loaded).size();
    service_->bound(bytes + 100);
    std::future<uint32_t> first = first_save_held();
    struct Case {
        const char *what;
        int64_t growth;
        bool over;
    } cases[] = {{"one byte past the bound", 101, true}, {"up to the bound", 100, false}, {"nothing", 0, false},
                 {"smaller", -50, false}};
    for (const Case &c : cases) {
        bool judged_on_saved = false;
        EXPECT_EQ(service_->surely_over_bound([&](const Store &store) {
            judged_on_saved = kept(store, u"Old") == 1 && kept(store, u"First") == -1;
            return c.growth;
        }), c.over) << c.what;
        EXPECT_TRUE(judged_on_saved) << c.what << ": not judged on the registry as saved";
    }
    held_ = false;
    ASSERT_TRUE(ended(first));
    ASSERT_EQ(first.get(), uint32_t{ERROR_SUCCESS});
    EXPECT_TRUE(service_->surely_over_bound([](const Store &) { return int64_t{100}; }))
        << "the size of the hive saved since is not the one judged";
}

// Writers and readers at once, no save held: a writer reads its own acknowledged value back at
// once, and a reader never sees a value go back (saves are published in the order they were made).
TEST_F(RegistryServiceTest, WritersSeeTheirOwnWritesAndReadersNeverSeeAValueGoBack) {
    constexpr int kWriters = 4, kRounds = 25;
    std::atomic<bool> writing{true};
    std::vector<std::string> problems[kWriters + 2];
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            std::u16string name = u"w" + std::u16string(1, static_cast<char16_t>(u'0' + w));
            for (int round = 1; round <= kRounds; ++round) {
                uint32_t error = service_->change(
                    [&](Store &store) { return set_change(store, dword(name, static_cast<uint32_t>(round))); });
                int64_t seen = query(name);
                if (error != ERROR_SUCCESS || seen != round)
                    problems[w].push_back("round " + std::to_string(round) + ": error " + std::to_string(error) +
                                          ", read back " + std::to_string(seen));
            }
        });
    }
    for (int r = 0; r < 2; ++r) {
        threads.emplace_back([&, r] {
            int64_t last[kWriters] = {-1, -1, -1, -1};
            while (writing) {
                for (int w = 0; w < kWriters; ++w) {
                    int64_t seen = query(u"w" + std::u16string(1, static_cast<char16_t>(u'0' + w)));
                    if (seen < last[w])
                        problems[kWriters + r].push_back("w" + std::to_string(w) + " went from " +
                                                         std::to_string(last[w]) + " back to " + std::to_string(seen));
                    last[w] = std::max(last[w], seen);
                }
            }
        });
    }
    for (int w = 0; w < kWriters; ++w) threads[w].join();
    writing = false;
    for (size_t t = kWriters; t < threads.size(); ++t) threads[t].join();
    for (const auto &list : problems)
        for (const std::string &problem : list) ADD_FAILURE() << problem;
    Store on_disk = this->on_disk();
    for (int w = 0; w < kWriters; ++w)
        EXPECT_EQ(kept(on_disk, u"w" + std::u16string(1, static_cast<char16_t>(u'0' + w))), kRounds);
}

}  // namespace
}  // namespace ce::server
