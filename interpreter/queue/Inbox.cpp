/*
 * Passes requests from the threads that post or cancel them to the thread that runs them. Under
 * one mutex a request goes from the queue to the stack of running ones, and each change that may
 * end a wait is followed by a wake. Requests leaving the queue unrun are discarded only after
 * unlocking, since that runs callers' callbacks.
 */
#include "queue/Inbox.hpp"

#include <algorithm>
#include <utility>

namespace iqm {

Inbox::Inbox(std::function<void()> requestCheckpoint)
    : requestCheckpoint_(std::move(requestCheckpoint)) {}

// The queued event goes out first: once the request is in the queue, the other thread may take it
// and publish its later events.
void Inbox::post(RequestPtr request) {
    request->events.publish<cmddistributor::IIPQueuedEvent>(request->id);

    std::unique_lock lock(mutex_);
    if (closed_) {
        lock.unlock();
        request->discard();
    } else if (queue_.contains(request->id)) {
        lock.unlock();
        request->refuse(cmddistributor::RuntimeException(
            kxutil::cmddistributor::EXECUTION_INTERNAL_ERROR, "a queued request has the same id"));
    } else {
        // A checkpoint asked for before the push is still in time, because the queue cannot be
        // read until the lock is released.
        if (RequestQueue::isUrgent(*request) && !running_.empty()) {
            requestCheckpoint_();
        }
        queue_.push(std::move(request));
        wake(lock);
    }
}

Inbox::CancelStatus Inbox::cancel(const IDType& id, bool evenIfRunning) {
    std::unique_lock lock(mutex_);
    if (const RequestPtr queued = queue_.remove(id)) {
        lock.unlock();
        queued->discard();
        return CancelStatus::CANCELLED;
    }
    const auto running = std::ranges::find(running_, id, &Request::id);
    if (running == running_.end()) {
        return CancelStatus::NOT_FOUND;
    }
    // A packaged task that is already running is left alone even if `evenIfRunning` is set.
    if (!evenIfRunning || !(*running)->isInterruptible()) {
        return CancelStatus::NOT_CANCELLED;
    }
    (*running)->interrupt("The request was cancelled.");
    requestCheckpoint_();
    wake(lock);
    return CancelStatus::INTERRUPTED;
}

void Inbox::cancelForLostCaller(const std::string& exchangeName) {
    const auto isTheirs = [&](const Request& request) {
        return request.callersExchange() == exchangeName;
    };
    {
        const std::lock_guard lock(mutex_);
        for (Request* const request : running_) {
            if (isTheirs(*request)) {
                request->isCallerLost = true;
            }
        }
    }
    cancelIf(isTheirs, "The caller is gone.");
}

void Inbox::close() {
    {
        const std::lock_guard lock(mutex_);
        // Set before the sweep, so that a request posted in between is discarded by `post` and not
        // left in the queue.
        closed_ = true;
    }
    cancelIf([](const Request&) { return true; }, "The interpreter is shutting down.");
}

void Inbox::cancelIf(const std::function<bool(const Request&)>& isUnwanted, const char* reason) {
    std::unique_lock lock(mutex_);
    const std::vector<RequestPtr> queued = queue_.removeIf(isUnwanted);
    for (Request* const request : running_) {
        if (isUnwanted(*request)) {
            // Unlike `cancel`, this also records the reason on a running packaged task.
            request->interrupt(reason);
            requestCheckpoint_();
        }
    }
    wake(lock);
    for (const RequestPtr& request : queued) {
        request->discard();
    }
}

void Inbox::alert() {
    const std::lock_guard lock(mutex_);
    if (!running_.empty()) {
        requestCheckpoint_();
    }
}

// After unlocking, so that a thread that spins does not go on to sleep on the mutex.
void Inbox::wake(std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    changes_.fetch_add(1, std::memory_order_relaxed);
    changed_.notify_one();
}

bool Inbox::wait(DequeuePoint point, Clock::time_point deadline) {
    const auto mustStop = [&] {
        // Only the innermost running request counts; an interrupted outer one does not end the
        // wait.
        return closed_ || (!running_.empty() && running_.back()->interruption() != nullptr);
    };
    const auto isOver = [&] { return mustStop() || queue_.next(point) != nullptr; };

    std::unique_lock lock(mutex_);
    if (!isOver()) {
        // Read under the lock, after the check. A request posted later raises the counter past
        // this value and ends the spin, and the condition is then checked again under the lock.
        const std::uint64_t seen = changes_.load(std::memory_order_relaxed);
        lock.unlock();
        spin_.until([&] { return changes_.load(std::memory_order_relaxed) != seen; });
        lock.lock();
    }
    if (deadline == Clock::time_point::max()) {
        changed_.wait(lock, isOver);
    } else if (!changed_.wait_until(lock, deadline, isOver) || Clock::now() >= deadline) {
        return false;
    }
    return !mustStop();
}

bool Inbox::hasRequestFor(DequeuePoint point) const {
    const std::lock_guard lock(mutex_);
    return queue_.next(point) != nullptr;
}

RequestPtr Inbox::begin(DequeuePoint point) {
    const std::lock_guard lock(mutex_);
    const Request* const next = queue_.next(point);
    return next != nullptr ? beginLocked(next->id) : nullptr;
}

RequestPtr Inbox::begin(const IDType& id) {
    const std::lock_guard lock(mutex_);
    return beginLocked(id);
}

RequestPtr Inbox::beginLocked(const IDType& id) {
    RequestPtr request = queue_.remove(id);
    if (request) {
        running_.push_back(request.get());
    }
    return request;
}

void Inbox::endInnermost() {
    const std::lock_guard lock(mutex_);
    // Requests nest, so the last one begun ends first. There must be one.
    running_.pop_back();
}

}  // namespace iqm
