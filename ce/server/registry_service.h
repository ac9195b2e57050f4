// The device's registry: the store as its hive and journal on disk hold it, which queries read
// without ever waiting for the disk, and the changes on their way to the journal, which go out
// together.
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hive_folder.h"
#include "log.h"
#include "protocol/protocol.h"
#include "registry/hive.h"
#include "registry/journal.h"
#include "registry/store.h"

namespace ce::server {

// What a change did: its Win32 result, and the edit it made, which the journal records (none when
// it left the store as it was).
struct ChangeResult {
    uint32_t error = 0;
    std::optional<registry::Edit> edit;
};

class RegistryService {
public:
    using Change = std::function<ChangeResult(registry::Store &)>;

    // The journal is kept beside the hive, named after it (registry.reg, registry.journal).
    explicit RegistryService(std::filesystem::path hive);

    // Reads the hive, replays the journal over it (then writes the hive whole and starts a new
    // journal) and starts folding. A journal written against another hive (one a person changed
    // while the device was down) is refused: its changes are neither applied nor lost.
    std::optional<registry::ParseError> load();
    // At halt: the journal folded into the hive, which is then complete.
    void close() { folder_.finish(); }

    // Runs f on the registry as the hive on disk holds it. It never waits for a save: a save in
    // progress shows its state only once the hive holds it.
    template <class F> auto read(F &&f) const {
        Reading reading(*this);
        return f(reading.copy().store);
    }

    // Runs a change on the registry as saved plus the changes queued before it, and returns once
    // the journal that holds it is on disk and queries see it. Changes that arrive while a save is
    // under way go out together in the next save: one record appended, one flush. A save that
    // fails fails every change in it that changed anything or ran after one that did (its outcome
    // rested on them), with ERROR_CANTWRITE when the journal cannot be written; none of them is then
    // seen by a query or kept on disk. A save whose hive would pass its bound is made again one
    // change at a time, so that only a change that passes it fails, with ERROR_NOT_ENOUGH_QUOTA. A
    // change that changed nothing, run before any that did, keeps its own result.
    // f runs twice, once on each copy of the registry and on the same state: it must do the same
    // both times (and so must not move out of what it captured).
    uint32_t change(Change f);

    // Whether a change that adds at least least_growth(registry as saved) bytes to the hive's text
    // is sure to pass its bound. Judged on the saved registry without queuing, as a query is, so that
    // a change bound to fail is refused before any copy, export or save is made for it.
    template <class F> bool surely_over_bound(F &&least_growth) const {
        Reading reading(*this);
        int64_t growth = least_growth(reading.copy().store);
        size_t bytes = registry::export_size(reading.copy().store);
        if (growth <= 0 || bytes + static_cast<size_t>(growth) <= max_bytes_) return false;
        log_refusal(bytes, growth);
        return true;
    }

    // The bound of the hive's text: an export of the whole registry is one reply, and always fits.
    static constexpr size_t kMaxHiveBytes = size_t{8} << 20;
    static_assert(kMaxHiveBytes + 1024 < protocol::kMaxPayload, "an export of the largest hive fits in one reply");
    // A device may set a lower bound (device.conf's max_hive_bytes); never a higher one.
    void bound(size_t bytes) { max_bytes_ = bytes > 0 && bytes < kMaxHiveBytes ? bytes : kMaxHiveBytes; }

    // While held() is true, a save waits before it writes the journal, and a fold before it writes
    // the hive (the registry.save fault).
    void hold_saves_while(std::function<bool()> held) {
        folder_.hold_while(held);
        held_ = std::move(held);
    }

    // How many changes wait for the next save.
    size_t queued() const {
        std::lock_guard lock(queue_mutex_);
        return queue_.size();
    }

private:
    struct Pending {
        Change change;
        uint32_t result = 0;
        bool done = false;  // guarded by queue_mutex_
    };

    // Two copies of the registry kept in step: queries read the saved one, a save runs its batch on
    // the other, and once the hive holds it the two trade places and the batch runs again on the
    // former saved copy as soon as the last query has left it. No copy of the whole registry is
    // made for a save (that churned the server's heap), and a query never waits on a lock.
    struct Copy {
        registry::Store store;
        std::atomic<int> readers{0};
    };
    // The saved copy, held for one query: a copy that stops being the saved one while a query comes
    // in is left again before it is read.
    class Reading {
    public:
        explicit Reading(const RegistryService &service);
        Reading(const Reading &) = delete;
        Reading &operator=(const Reading &) = delete;
        ~Reading() { copy_->readers.fetch_sub(1); }
        const Copy &copy() const { return *copy_; }

    private:
        Copy *copy_;
    };

    // Runs the batch on the working copy and saves it; publishes that copy once the journal holds it.
    // Called by one writer at a time, outside queue_mutex_.
    void save(const std::vector<Pending *> &batch);
    // The failure of a save, or 0: over the bound (bytes: the hive's size with the batch), or the
    // journal not written.
    uint32_t write_journal(std::vector<registry::Edit> edits, size_t bytes);
    void log_refusal(size_t bytes, int64_t growth) const;

    std::filesystem::path hive_;
    HiveFolder folder_;
    size_t max_bytes_ = kMaxHiveBytes;
    // a client refused in a loop writes a few lines a second, then a count of those held back
    mutable RateLimitedLog refusal_log_{std::chrono::seconds(1), 5};
    std::function<bool()> held_;

    std::unique_ptr<Copy> copies_[2];
    std::atomic<Copy *> saved_;
    // Only the saving writer uses these: the copy a save runs on, and whether it equals the saved one
    // (a save that failed, or a batch that could not run again, leaves it otherwise).
    Copy *working_;
    bool in_step_ = true;
    size_t saved_bytes_ = 0;  // the size of the hive's text, with every change saved

    mutable std::mutex queue_mutex_;
    std::condition_variable saved_cv_;
    std::vector<Pending *> queue_;
    bool saving_ = false;
};

}  // namespace ce::server
