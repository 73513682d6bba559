#include "threadutil/WorkerPool.hpp"

#include <stdexcept>
#include <utility>

#include "foundation/core/util/Immortal.hpp"
#include "threadutil/ServiceThreads.hpp"

namespace foundation::msg_svc::threadutil {

WorkerPool& WorkerPool::instance() {
    static core::util::Immortal<WorkerPool> pool;
    [[maybe_unused]] static const bool registered = atServiceExit(ExitStep::Stop, [] {
        const std::lock_guard lock(pool->mutex_);
        pool->changed_.notify_one();
    });
    return *pool;
}

void WorkerPool::post(Task task) {
    WorkerPool& pool = instance();
    {
        const std::lock_guard lock(pool.mutex_);
        if (serviceIsEnding()) {
            throw std::runtime_error("the message service has ended");
        }
        if (!pool.started_) {
            Relay::start("kx-worker", [&pool](Relay& relay) { pool.work(relay); });
            pool.started_ = true;
        }
        pool.tasks_.push_back(std::move(task));
    }
    pool.changed_.notify_one();
}

WorkerPool::Task WorkerPool::take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !tasks_.empty() || serviceIsEnding(); });
    if (tasks_.empty()) {
        return nullptr;
    }
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    return task;
}

void WorkerPool::work(Relay& relay) {
    while (Task task = take()) {
        // The task is destroyed within the call, since its destructor may block too.
        if (!relay.call([&] { std::exchange(task, nullptr)(); })) {
            return;
        }
    }
}

}  // namespace foundation::msg_svc::threadutil
