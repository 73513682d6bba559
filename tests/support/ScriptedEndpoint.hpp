/*
 * Installs static functions as the distributor's hooks and hands each enqueue message to the test
 * as an `Arrival`. A request goes from `deliver` to `onArrival` if that is set, and otherwise into
 * a queue that `take` empties from the front. The `Arrival` then publishes events and sends
 * replies through the routing it came with. The hooks find the endpoint through the static pointer
 * `current`. A mutex guards the queue and the cancelled ids, but not the public callbacks.
 */
#pragma once

/// The interpreter's side of the request messages, behind the real hooks. It runs nothing: a test
/// takes each request as it arrives and plays its part by hand, in whichever order it wants.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/smart_ptr/make_shared.hpp>

#include "kxutil/cmddistributor/IIPCancelMessage.hpp"
#include "kxutil/cmddistributor/IIPEnqueueMessage.hpp"
#include "kxutil/cmddistributor/IIPReply.hpp"
#include "kxutil/cmddistributor/IIPRunNowMessage.hpp"
#include "kxutil/cmddistributor/IIPStateEvents.hpp"
#include "kxutil/events/EventMgr.hpp"
#include "kxutil/io/TextEvents.hpp"
#include "kxutil/requests/IIP.hpp"
#include "support/Waiting.hpp"

namespace support {

/// A request as the endpoint received it, with all that an interpreter can do about it.
struct Arrival {
    using IDType = foundation::msg_svc::exchange::IDType;
    using IIPReply = kxutil::cmddistributor::IIPReply;
    using Status = kxutil::cmddistributor::inExecutionStatus;

    cmddistributor::IIPEnqueueMessage message;
    foundation::msg_svc::exchange::Routing routing;

    const IDType& id() const { return message.getID(); }
    const cmddistributor::IIP& unit() const { return *message.getIIP(); }

    template <class Event, class... Arguments>
    void publish(Arguments&&... arguments) const {
        // The message's QVM id selects the event manager. The request's id goes in as the first
        // argument, so `Event` needs a constructor that begins with it.
        kxutil::eventmgr::createLocalEventMgr(message.getQvmID())
            ->publish(boost::make_shared<Event>(id(), std::forward<Arguments>(arguments)...));
    }

    void print(std::u16string text, kxutil::io::StreamTypeEnum stream = kxutil::io::OUTPUT) const {
        publish<kxutil::io::TextBaseEvent>(stream, std::move(text));
    }

    void publishLast() const {
        publish<cmddistributor::detail::LastIIPEvent>(message.getDequeueMode());
    }
    void publishDiscarded() const { publish<cmddistributor::IIPDiscardedEvent>(); }

    /// `outcome` is a status or a `RuntimeException`.
    template <class Outcome = Status>
    void reply(Outcome outcome = {}) const {
        routing.reply(boost::make_shared<IIPReply>(
            std::make_unique<cmddistributor::IIPResult>(id(), std::move(outcome))));
    }

    void replyDiscarded() const {
        routing.reply(boost::make_shared<IIPReply>(cmddistributor::IIPDiscardedEvent(id())));
    }

    // Publishes the last event first and replies after it. A test that wants another order calls
    // `publishLast` and `reply` itself.
    template <class Outcome = Status>
    void finish(Outcome outcome = {}) const {
        publishLast();
        reply(std::move(outcome));
    }

    // False when the unit has no bypass, and also when its bypass has no owner for this id.
    bool hasBypassOwner() const {
        const auto bypass = unit().getEventMgrBypass();
        return bypass != nullptr && bypass->hasOwner(id());
    }

    // Needs a unit with a bypass, since the pointer is used unchecked; `hasBypassOwner` tells.
    void bypassResult() const {
        unit().getEventMgrBypass()->deliverResult(
            std::make_unique<cmddistributor::IIPResult>(id(), Status{}), routing,
            unit().getBypassMustFlush());
    }

    void bypassDiscarded() const {
        unit().getEventMgrBypass()->deliverDiscarded(cmddistributor::IIPDiscardedEvent(id()),
                                                     routing);
    }
};

/// One at a time in a process. It must outlive the deliveries that reach it.
class ScriptedEndpoint {
public:
    using CancelStatus = cmddistributor::IIPCancelReply::CancelStatus;
    using IDType = Arrival::IDType;

    /// Set these before the messages that they are for are sent.
    std::function<void(const Arrival&)> onArrival;
    /// No status answers null.
    std::function<std::optional<CancelStatus>(const IDType&, bool evenIfRunning)> onCancel;
    // Called without a check, as `onCancel` is, so a message that arrives while it is empty ends
    // in `std::bad_function_call`.
    std::function<void(const IDType&)> onRunNow;
    // A default id equals that of no running thread, so until a test sets this, the hook answers
    // false on every thread.
    std::thread::id interpreterThread;

    ScriptedEndpoint() {
        // Comes before the hooks are installed, because they dereference it.
        current = this;
        cmddistributor::setDeliverFuncPtr(&deliver);
        cmddistributor::setCancelFuncPtr(&cancel);
        cmddistributor::setRunNowFuncPtr([](const IDType& id) { current->onRunNow(id); });
        cmddistributor::setIsRunNowThreadFuncPtr([](const kxutil::contextmgr::QcrID& /*context*/) {
            return std::this_thread::get_id() == current->interpreterThread;
        });
    }

    ~ScriptedEndpoint() {
        cmddistributor::setDeliverFuncPtr(nullptr);
        cmddistributor::setIsRunNowThreadFuncPtr(nullptr);
    }

    ScriptedEndpoint(const ScriptedEndpoint&) = delete;
    ScriptedEndpoint& operator=(const ScriptedEndpoint&) = delete;

    /// The oldest request that has not been taken. Throws `std::runtime_error` at the deadline.
    Arrival take() {
        std::unique_lock lock(mutex_);
        // The predicate is tested before waiting, so a request that is already queued is taken at
        // once, and a spurious wake-up does not end the wait.
        if (!arrived_.wait_for(lock, kDeadline, [this] { return !arrivals_.empty(); })) {
            throw std::runtime_error("no request arrived by the deadline");
        }
        Arrival arrival = std::move(arrivals_.front());
        arrivals_.pop_front();
        return arrival;
    }

    // Requests that went to `onArrival` are not counted, as they never enter the queue.
    std::size_t waiting() const {
        const std::lock_guard lock(mutex_);
        return arrivals_.size();
    }

    /// The ids of the cancel messages so far.
    std::vector<IDType> cancels() const {
        const std::lock_guard lock(mutex_);
        return cancels_;
    }

private:
    using ReplyPtr = foundation::msg_svc::exchange::ReplyPtr;

    static ReplyPtr deliver(const foundation::msg_svc::exchange::Routing& routing,
                            cmddistributor::IIPEnqueueMessage&& message) {
        // Takes over the message and copies the routing, so the test can still reply after this
        // function has returned.
        Arrival arrival{std::move(message), routing};
        if (current->onArrival) {
            // Runs on the delivering thread and without the lock, so the callback may call
            // `waiting` or `cancels`.
            current->onArrival(arrival);
        } else {
            const std::lock_guard lock(current->mutex_);
            current->arrivals_.push_back(std::move(arrival));
            current->arrived_.notify_all();
        }
        // Null because the reply is sent separately, through the routing kept in the arrival.
        return nullptr;
    }

    static ReplyPtr cancel(const IDType& id, bool evenIfRunning) {
        {
            // The lock ends with this block, before `onCancel` runs. The mutex is not recursive,
            // so a callback that calls `cancels` would otherwise deadlock; as it is, it finds this
            // id already in the list.
            const std::lock_guard lock(current->mutex_);
            current->cancels_.push_back(id);
        }
        const std::optional<CancelStatus> status = current->onCancel(id, evenIfRunning);
        return status ? boost::make_shared<cmddistributor::IIPCancelReply>(*status) : nullptr;
    }

    static inline ScriptedEndpoint* current = nullptr;

    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Arrival> arrivals_;
    std::vector<IDType> cancels_;
};

}  // namespace support
