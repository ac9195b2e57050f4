#include "registry_service.h"

#include <chrono>
#include <exception>
#include <thread>
#include <utility>

#include "log.h"
#include "winerror.h"

namespace ce::server {

RegistryService::RegistryService(std::filesystem::path hive)
    : hive_(std::move(hive)), folder_(hive_, std::filesystem::path(hive_).replace_extension(".journal")), copies_{std::make_unique<Copy>(), std::make_unique<Copy>()}, saved_(copies_[0].get()),
      working_(copies_[1].get()) {}

std::optional<registry::ParseError> RegistryService::load() {
    std::string text;
    if (auto problem = registry::read_hive(hive_, &text)) return registry::ParseError{0, "cannot read: " + *problem};
    registry::Store loaded;
    if (auto error = registry::import_reg(loaded, text)) return error;
    registry::HiveIdentity identity = registry::identify(text);
    const std::filesystem::path journal = std::filesystem::path(hive_).replace_extension(".journal");
    auto recovered = registry::recover(journal, identity);
    if (auto *problem = std::get_if<std::string>(&recovered))
        return registry::ParseError{0, "its journal " + journal.string() + ": " + *problem};
    registry::Recovery &recovery = std::get<registry::Recovery>(recovered);
    if (recovery.torn_bytes)
        log_line("registry: dropped the last " + std::to_string(recovery.torn_bytes) +
                 " bytes of the journal, a record cut short when the server ended");
    if (recovery.foreign && !recovery.batches.empty())
        return registry::ParseError{
            0, "its journal " + journal.string() + " holds " + std::to_string(recovery.batches.size()) +
                   " batches of changes made to another hive (was it changed while the device was down?); move "
                   "the journal away to boot with the hive as it is, or put the hive back"};
    for (const registry::Batch &batch : recovery.batches)
        for (const registry::Edit &edit : batch.edits)
            if (uint32_t error = registry::apply(loaded, edit))
                return registry::ParseError{0, "its journal " + journal.string() + ": batch " + std::to_string(batch.seq) +
                                                   " does not apply to the hive (error " + std::to_string(error) + ")"};
    if (!recovery.batches.empty()) {
        // the hive made whole again, so that the journal starts anew from it
        registry::export_reg(loaded, text);
        std::string reason;
        if (!registry::save_hive_text(text, hive_, &reason))
            return registry::ParseError{0, "cannot write the journal's changes into it: " + reason};
        identity = registry::identify(text);
        log_line("registry: replayed " + std::to_string(recovery.batches.size()) + " batches of the journal into the hive");
    }
    // a bare journal for this hive (as a halt leaves it) is kept: a boot on a full disk writes nothing
    if (auto problem = folder_.start(loaded, identity, recovery.next_seq, recovery.bare))
        return registry::ParseError{0, "cannot start its journal: " + *problem};
    size_t bytes = registry::export_size(loaded);
    if (bytes > max_bytes_)
        log_line("registry: the hive holds " + std::to_string(bytes) + " bytes, over its bound of " +
                 std::to_string(max_bytes_) + "; changes that do not make it smaller fail until it is");
    // before any connection is served: no query or save runs yet
    std::lock_guard lock(queue_mutex_);
    working_->store = loaded;
    saved_.load()->store = std::move(loaded);
    saved_bytes_ = bytes;
    return std::nullopt;
}

RegistryService::Reading::Reading(const RegistryService &service) {
    for (;;) {
        copy_ = service.saved_.load();
        copy_->readers.fetch_add(1);
        // still the saved copy once counted: the save that would run a batch on it waits for this
        // query to leave it
        if (service.saved_.load() == copy_) return;
        copy_->readers.fetch_sub(1);
    }
}

uint32_t RegistryService::change(Change f) {
    Pending mine{std::move(f)};
    std::unique_lock lock(queue_mutex_);
    queue_.push_back(&mine);
    // Whoever finds no save under way saves everything queued so far, its own change included;
    // the others wait, and whoever's change is still queued when that save ends saves the next batch.
    while (!mine.done) {
        if (saving_) {
            saved_cv_.wait(lock);
            continue;
        }
        saving_ = true;
        std::vector<Pending *> batch = std::exchange(queue_, {});
        lock.unlock();
        try {
            save(batch);
        } catch (const std::exception &e) {
            // out of memory while running the batch or exporting: nothing was published or written
            log_line(std::string("registry: cannot save the hive, changes not made: ") + e.what());
            for (Pending *pending : batch) pending->result = ERROR_NOT_ENOUGH_MEMORY;
        }
        lock.lock();
        saving_ = false;
        for (Pending *pending : batch) pending->done = true;
        // woken once the lock is free, the waiters do not wake only to wait for it
        lock.unlock();
        saved_cv_.notify_all();
        return mine.result;  // it was in the batch
    }
    return mine.result;
}

void RegistryService::save(const std::vector<Pending *> &batch) {
    Copy &working = *working_;
    if (!in_step_) working.store = saved_.load()->store;
    in_step_ = false;  // until the batch has run on both copies
    // the changes whose outcome rests on this save: every one from the first that changed anything
    std::vector<Pending *> unsaved;
    std::vector<registry::Edit> edits;
    for (Pending *pending : batch) {
        ChangeResult result = pending->change(working.store);
        pending->result = result.error;
        if (result.edit || !unsaved.empty()) unsaved.push_back(pending);
        if (result.edit) edits.push_back(std::move(*result.edit));
    }
    if (unsaved.empty()) {
        in_step_ = true;
        return;
    }
    const size_t bytes = registry::export_size(working.store);
    uint32_t error = write_journal(std::move(edits), bytes);
    if (error == ERROR_NOT_ENOUGH_QUOTA && batch.size() > 1) {
        // the change that passes the bound must not fail the others saved with it: each alone
        for (Pending *pending : batch) save({pending});
        return;
    }
    if (error != ERROR_SUCCESS) {
        for (Pending *pending : unsaved) pending->result = error;
        return;
    }
    Copy *former = saved_.exchange(&working);
    working_ = former;
    while (former->readers.load() != 0) std::this_thread::yield();
    try {
        // the same changes on the same state: the same outcomes, so the writers' results stand
        for (Pending *pending : batch) pending->change(former->store);
        in_step_ = true;
    } catch (const std::exception &e) {
        // the batch is saved and seen; the next save starts from a copy of the saved registry
        log_line(std::string("registry: the working copy of the registry is remade: ") + e.what());
    }
}

void RegistryService::log_refusal(size_t bytes, int64_t growth) const {
    refusal_log_.line("registry: change refused: it adds at least " + std::to_string(growth) + " bytes to the hive's " +
             std::to_string(bytes) + ", over its bound of " + std::to_string(max_bytes_));
}

uint32_t RegistryService::write_journal(std::vector<registry::Edit> edits, size_t bytes) {
    // a hive already over the bound (written before there was one) may still shrink
    if (bytes > max_bytes_ && bytes > saved_bytes_) {
        log_line("registry: change refused: the hive would hold " + std::to_string(bytes) +
                 " bytes, over its bound of " + std::to_string(max_bytes_));
        return ERROR_NOT_ENOUGH_QUOTA;
    }
    if (held_ && held_()) {
        log_line("registry: a save waits while fault registry.save is set");
        while (held_()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (auto problem = folder_.append(std::move(edits))) {
        log_line("registry: cannot write the journal, change not made: " + *problem);
        return ERROR_CANTWRITE;
    }
    saved_bytes_ = bytes;
    return ERROR_SUCCESS;
}

}  // namespace ce::server
