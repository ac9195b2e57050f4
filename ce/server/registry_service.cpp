#include "registry_service.h"

#include <chrono>
#include <exception>
#include <thread>
#include <utility>

#include "log.h"
#include "winerror.h"

namespace ce::server {

RegistryService::RegistryService(std::filesystem::path hive)
    : hive_(std::move(hive)), copies_{std::make_unique<Copy>(), std::make_unique<Copy>()}, saved_(copies_[0].get()),
      working_(copies_[1].get()) {}

std::optional<registry::ParseError> RegistryService::load() {
    registry::Store loaded;
    if (auto error = registry::load_hive(hive_, loaded)) return error;
    size_t bytes = registry::export_reg(loaded).size();
    if (bytes > max_bytes_)
        log_line("registry: the hive holds " + std::to_string(bytes) + " bytes, over its bound of " +
                 std::to_string(max_bytes_) + "; changes that do not make it smaller fail until it is");
    // before any connection is served: no query or save runs yet
    std::lock_guard lock(queue_mutex_);
    working_->store = loaded;
    saved_.load()->store = std::move(loaded);
    saved_bytes_ = working_->bytes = saved_.load()->bytes = bytes;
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
    for (Pending *pending : batch) {
        ChangeResult result = pending->change(working.store);
        pending->result = result.error;
        if (result.changed || !unsaved.empty()) unsaved.push_back(pending);
    }
    if (unsaved.empty()) {
        in_step_ = true;
        return;
    }
    registry::export_reg(working.store, text_);
    uint32_t error = write_hive(text_);
    if (error == ERROR_NOT_ENOUGH_QUOTA && batch.size() > 1) {
        // the change that passes the bound must not fail the others saved with it: each alone
        for (Pending *pending : batch) save({pending});
        return;
    }
    if (error != ERROR_SUCCESS) {
        for (Pending *pending : unsaved) pending->result = error;
        return;
    }
    working.bytes = text_.size();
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

uint32_t RegistryService::write_hive(const std::string &text) {
    // a hive already over the bound (written before there was one) may still shrink
    if (text.size() > max_bytes_ && text.size() > saved_bytes_) {
        log_line("registry: change refused: the hive would hold " + std::to_string(text.size()) +
                 " bytes, over its bound of " + std::to_string(max_bytes_));
        return ERROR_NOT_ENOUGH_QUOTA;
    }
    if (held_ && held_()) {
        log_line("registry: a save waits while fault registry.save is set");
        while (held_()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::string reason;
    if (!registry::save_hive_text(text, hive_, &reason)) {
        log_line("registry: cannot save the hive, change not made: " + reason);
        return ERROR_CANTWRITE;
    }
    saved_bytes_ = text.size();
    return ERROR_SUCCESS;
}

}  // namespace ce::server
