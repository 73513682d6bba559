#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/msg_svc/threadutil/AdaptiveSpin.hpp"
#include "iqm/Evaluator.hpp"
#include "kxutil/cmddistributor/IIPCancelMessage.hpp"
#include "queue/RequestQueue.hpp"

namespace iqm {

/// Where other threads meet a context's thread: the queued requests and the running ones. A request
/// moves from the one to the other in a single step, so a cancel always finds it.
///
/// Requests are answered and destroyed outside its lock.
class Inbox {
public:
    using CancelStatus = cmddistributor::IIPCancelReply::CancelStatus;

    /// `requestCheckpoint` is called under the lock, and only while a request is running.
    explicit Inbox(std::function<void()> requestCheckpoint);

    // For any thread.

    void post(RequestPtr request);
    CancelStatus cancel(const IDType& id, bool evenIfRunning);
    void cancelForLostCaller(const std::string& exchangeName);

    /// Cancels everything, and whatever is posted later.
    void close();

    /// Has the running command, if any, make a checkpoint.
    void alert();

    // For the context's thread.

    /// Waits until a request can run at `point`. False instead when the inbox is closed, the
    /// innermost running request is interrupted or the deadline has passed.
    bool wait(DequeuePoint point, Clock::time_point deadline = Clock::time_point::max());

    bool hasRequestFor(DequeuePoint point) const;

    /// The request, which may be null, counts as running until `endInnermost`, and must live as
    /// long.
    RequestPtr begin(DequeuePoint point);
    RequestPtr begin(const IDType& id);
    void endInnermost();

private:
    RequestPtr beginLocked(const IDType& id);
    void cancelIf(const std::function<bool(const Request&)>& isUnwanted, const char* reason);
    void wake(std::unique_lock<std::mutex>& lock);

    const std::function<void()> requestCheckpoint_;
    foundation::msg_svc::threadutil::AdaptiveSpin spin_;

    mutable std::mutex mutex_;
    RequestQueue queue_;
    std::vector<Request*> running_;  // the innermost last
    bool closed_ = false;

    std::condition_variable changed_;
    std::atomic<std::uint64_t> changes_ = 0;  // what the idle thread spins on
};

}  // namespace iqm
