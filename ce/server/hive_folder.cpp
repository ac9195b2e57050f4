/*
 * Keeps registry writes on disk in two steps: append writes each batch to the journal under mutex_
 * and queues it in unfolded_, while the thread start launches sleeps on wake_ until a fold is due.
 * fold applies the queued batches to its own copy folded_, exports it as text and prepares the
 * hive, then under mutex_ marks the journal, commits the hive and restarts the journal with the
 * batches that came meanwhile. start must come before append; finish stops the thread and then
 * folds once more.
 */
#include "hive_folder.h"

#include <algorithm>

#include "log.h"
#include "registry/hive.h"
#include "winerror.h"

namespace ce::server {

using Clock = std::chrono::steady_clock;

HiveFolder::HiveFolder(std::filesystem::path hive, std::filesystem::path journal)
    : hive_(std::move(hive)), journal_(std::move(journal)) {}

HiveFolder::~HiveFolder() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

std::optional<std::string> HiveFolder::start(const registry::Store &registry, const registry::HiveIdentity &hive,
                                             uint64_t next_seq, bool reuse) {
    std::lock_guard lock(mutex_);
    // reuse reopens the journal as it is; otherwise a new one begins for this hive at next_seq
    // with no tail. On failure the problem returns before any field is set or the thread started.
    if (auto problem = reuse ? journal_.reopen() : journal_.restart(hive, next_seq, {})) return problem;
    folded_ = registry;
    next_seq_ = next_seq;
    // Every batch below next_seq is already in the hive, so fold skips it: next_seq 1 gives 0.
    folded_seq_ = next_seq - 1;
    // A 2 MiB hive gives a 512 KiB threshold; a 400 KiB one would give 100 KiB, so 256 KiB holds.
    fold_at_ = std::max(kFoldBytes, static_cast<size_t>(hive.bytes / 4));
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    return std::nullopt;
}

std::optional<std::string> HiveFolder::append(std::vector<registry::Edit> edits) {
    std::unique_lock lock(mutex_);
    auto entry = std::make_shared<Entry>(Entry{next_seq_, registry::encode_batch(next_seq_, edits), std::move(edits)});
    // A failed append leaves next_seq_ and unfolded_ as they were, so the next batch reuses the
    // number.
    if (auto problem = journal_.append(entry->record)) return problem;
    ++next_seq_;
    unfolded_.push_back(std::move(entry));
    last_append_ = Clock::now();
    // the thread learns when a fold is due: a second of quiet after the first batch, or at once
    bool wake = unfolded_.size() == 1 || journal_.bytes() >= fold_at_;
    lock.unlock();
    if (wake) wake_.notify_all();
    return std::nullopt;
}

void HiveFolder::finish() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    fold(true);
}

void HiveFolder::run() {
    Clock::time_point retry_after{};
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        auto due = [&] {
            if (unfolded_.empty()) return Clock::time_point::max();
            // A journal over the threshold is due at once, unless a failed fold set a later retry.
            if (journal_.bytes() >= fold_at_) return std::max(retry_after, Clock::time_point{});
            // Otherwise one kQuiet after the latest append: an append at t folds at t+1s unless
            // another comes first.
            return std::max(retry_after, last_append_ + kQuiet);
        };
        Clock::time_point when = due();
        if (when == Clock::time_point::max()) {
            wake_.wait(lock);
            continue;
        }
        if (Clock::now() < when) {
            wake_.wait_until(lock, when);
            continue;
        }
        // fold runs unlocked so appends go on; it takes mutex_ itself when it needs it.
        lock.unlock();
        bool folded = fold(false);
        lock.lock();
        // a fold that failed (a full disk) is tried again a while later, not in a loop
        retry_after = folded ? Clock::time_point{} : Clock::now() + kQuiet;
    }
}

bool HiveFolder::fold(bool at_halt) {
    std::lock_guard one_at_a_time(fold_mutex_);
    std::vector<std::shared_ptr<const Entry>> batches;
    {
        std::lock_guard lock(mutex_);
        // Shared pointers are copied under the lock; batches appended after this stay for the next
        // fold.
        batches = unfolded_;
    }
    if (batches.empty()) return true;
    const auto started = Clock::now();
    const uint64_t last = batches.back()->seq;
    try {
        for (const auto &entry : batches) {
            // A fold that failed after applying left its batches queued yet already in folded_;
            // the seq check keeps them from being applied twice.
            if (entry->seq <= folded_seq_) continue;
            for (const registry::Edit &edit : entry->edits) registry::apply(folded_, edit);
            folded_seq_ = entry->seq;
        }
        registry::export_reg(folded_, text_);
    } catch (const std::exception &e) {
        log_line(std::string("registry: cannot fold the journal into the hive: ") + e.what());
        return false;
    }
    const registry::HiveIdentity identity = registry::identify(text_);
    // The hold is polled every 5 ms and given up when stopping_ is set; the batches then stay in
    // the journal.
    if (held_ && !at_halt && held_()) {
        log_line("registry: a fold of the journal waits while fault registry.save is set");
        while (held_()) {
            {
                std::lock_guard lock(mutex_);
                if (stopping_) return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    registry::PreparedHive prepared;
    // The hive is prepared without mutex_, so appends wait only for the mark, commit and restart
    // below.
    if (auto problem = prepared.prepare(text_, hive_)) {
        log_line("registry: cannot fold the journal into the hive: " + *problem);
        return false;
    }
    size_t left = 0;
    {
        std::lock_guard lock(mutex_);
        // Marked first: a crash once the hive is renamed but before the journal is replaced leaves a
        // journal that says this hive holds every batch up to the mark.
        if (auto problem = journal_.append(registry::encode_fold_mark(last, identity))) {
            log_line("registry: cannot fold the journal into the hive: " + *problem);
            return false;
        }
        if (auto problem = prepared.commit()) {
            log_line("registry: cannot fold the journal into the hive: " + *problem);
            return false;
        }
        // Only batches up to last leave; newer ones become the restarted journal's tail, counted
        // as left.
        std::erase_if(unfolded_, [&](const auto &entry) { return entry->seq <= last; });
        std::vector<std::string> tail;
        for (const auto &entry : unfolded_) tail.push_back(entry->record);
        left = tail.size();
        fold_at_ = std::max(kFoldBytes, text_.size() / 4);
        // on failure the journal keeps its batches and the mark: a boot still finds what this hive lacks
        if (auto problem = journal_.restart(identity, next_seq_, tail))
            log_line("registry: the hive holds the journal, but the journal could not be started anew: " + *problem);
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    log_line("registry: folded " + std::to_string(batches.size()) + " batches of the journal into the hive (" +
             std::to_string(text_.size()) + " bytes) in " + std::to_string(ms) + " ms" +
             (left ? "; " + std::to_string(left) + " batches came meanwhile" : std::string()));
    return true;
}

}  // namespace ce::server
