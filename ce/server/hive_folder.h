// The registry's writes on disk: each batch appended to the journal and flushed before it is
// acknowledged, and the journal folded into the hive on a thread of its own, so that a write costs
// what it changes while the .reg hive stays the file a person reads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "registry/journal.h"
#include "registry/store.h"

namespace ce::server {

class HiveFolder {
public:
    HiveFolder(std::filesystem::path hive, std::filesystem::path journal);
    HiveFolder(const HiveFolder &) = delete;
    HiveFolder &operator=(const HiveFolder &) = delete;
    // Stops the thread; what it has not folded stays in the journal, for the next boot.
    ~HiveFolder();

    // Starts a new journal after the hive on disk (its identity given), which holds the registry
    // as given whole (or goes on with the bare one there, when reuse), and the thread that folds.
    // Why it cannot, or nullopt.
    std::optional<std::string> start(const registry::Store &registry, const registry::HiveIdentity &hive,
                                     uint64_t next_seq, bool reuse);
    // Appends a batch to the journal, flushed: why it failed, or nullopt once it is on disk.
    std::optional<std::string> append(std::vector<registry::Edit> edits);
    // At halt: folds what the journal holds, so that the hive is complete, and stops the thread.
    void finish();
    // While held() is true, a fold waits before it writes the hive (the registry.save fault); the
    // fold at halt does not.
    void hold_while(std::function<bool()> held) { held_ = std::move(held); }

    // A fold once the journal holds this much (and a quarter of the hive, when that is more), or
    // once no batch has come for this long.
    static constexpr size_t kFoldBytes = 256 * 1024;
    static constexpr std::chrono::milliseconds kQuiet{1000};

private:
    struct Entry {
        uint64_t seq;
        std::string record;
        std::vector<registry::Edit> edits;
    };
    void run();
    // Writes the hive with every batch appended so far: false when it could not.
    bool fold(bool at_halt);

    std::filesystem::path hive_;
    std::function<bool()> held_;

    std::mutex mutex_;  // guards what follows, up to the thread's own state
    std::condition_variable wake_;
    registry::Journal journal_;
    std::vector<std::shared_ptr<const Entry>> unfolded_;  // the batches the hive lacks, in order
    uint64_t next_seq_ = 1;
    size_t fold_at_ = kFoldBytes;
    std::chrono::steady_clock::time_point last_append_;
    bool stopping_ = false;

    // The folding thread's own: the registry as the hive will hold it, and the latest batch in it.
    registry::Store folded_;
    uint64_t folded_seq_ = 0;
    std::string text_;
    std::mutex fold_mutex_;  // one fold at a time: the thread's, or the one at halt
    std::thread thread_;
};

}  // namespace ce::server
