#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "threadutil/Relay.hpp"

namespace foundation::msg_svc::threadutil {

/// Runs tasks on service threads: one thread while they are brief, and one more for each task that
/// blocks. The process has one pool, which runs what it still holds when the service ends.
class WorkerPool {
public:
    using Task = std::function<void()>;

    /// `task` must not throw. Throws `std::runtime_error` when the service is ending or has no
    /// thread for it.
    static void post(Task task);

private:
    static WorkerPool& instance();
    Task take();
    void work(Relay& relay);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Task> tasks_;
    bool started_ = false;
};

}  // namespace foundation::msg_svc::threadutil
