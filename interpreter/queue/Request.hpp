#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "kxutil/cmddistributor/IIPEnqueueMessage.hpp"
#include "kxutil/cmddistributor/IIPResult.hpp"
#include "kxutil/requests/IIP.hpp"
#include "kxutil/workspace/Interruption.hpp"
#include "queue/EventChannel.hpp"

namespace iqm {

using foundation::msg_svc::exchange::IDType;
using DequeueMode = kxutil::cmddistributor::WhenToDequeue::WhenToDequeue;

/// A request from its arrival to its answer. It ends with exactly one of `finish`, `discard` and
/// `refuse`. These run a local caller's callbacks and continuations, so hold no lock there.
class Request {
public:
    enum class Kind { Evaluation, Call, Task, Unknown };

    Request(foundation::msg_svc::exchange::Routing routing,
            cmddistributor::IIPEnqueueMessage&& message, const EventChannel& events);

    /// `takenAt` is the point at which it was taken from the queue.
    void finish(std::unique_ptr<cmddistributor::IIPResult> result, DequeueMode takenAt) const;
    void discard() const;

    /// For one that never entered a queue.
    void refuse(const cmddistributor::RuntimeException& reason) const;

    /// Asks the running request to stop and, unless it is a packaged task, ends its wait for a
    /// caller's workspace at once. The first reason, a text that lasts, counts. Any thread.
    void interrupt(const char* reason) noexcept;

    /// Null until it is interrupted.
    const char* interruption() const noexcept { return interruption_; }

    /// What ends its waits for a caller's workspace, for the thread that runs it to put in force.
    kxutil::workspace::Interruption& workspaceWaits() noexcept { return workspaceWaits_; }

    bool isInterruptible() const { return kind != Kind::Task; }
    const std::string& callersExchange() const { return routing_.getSenderExchangeName(); }

    const IDType id;
    const boost::shared_ptr<const cmddistributor::IIP> unit;
    const Kind kind;
    const bool isRemote;
    const DequeueMode mode;
    const capabilities::CapabilityList capabilities;
    const std::chrono::milliseconds maxRunTime;
    const cmddistributor::IIPEnqueueMessage::EventTags structuredOutputTags;
    const EventChannel& events;

    /// Set if the caller's process ends while the request runs.
    std::atomic<bool> isCallerLost = false;

private:
    /// Null unless a distributor of this process waits at its other end.
    boost::shared_ptr<cmddistributor::IIP::EventMgrBypass> openBypass() const;

    const foundation::msg_svc::exchange::Routing routing_;
    std::atomic<const char*> interruption_ = nullptr;
    kxutil::workspace::Interruption workspaceWaits_;
};

using RequestPtr = std::unique_ptr<Request>;

}  // namespace iqm
