/*
 * Starts one detached thread that waits on the shared Park until run stores a job or the
 * destructor sets closed. It then runs that job, if there is one, outside the lock, and ends.
 */
#include "spare_thread.h"

#include <thread>
#include <utility>

namespace ce::server {

SpareThread::SpareThread() : park_(std::make_shared<Park>()) {
    std::thread([park = park_] {
        std::function<void()> job;
        {
            std::unique_lock lock(park->mutex);
            park->woken.wait(lock, [&] { return park->job || park->closed; });
            job = std::move(park->job);
        }
        if (job) job();
    }).detach();
}

SpareThread::~SpareThread() {
    {
        std::lock_guard lock(park_->mutex);
        park_->closed = true;
    }
    park_->woken.notify_one();
}

void SpareThread::run(std::function<void()> job) {
    {
        std::lock_guard lock(park_->mutex);
        park_->job = std::move(job);
    }
    park_->woken.notify_one();
}

}  // namespace ce::server
