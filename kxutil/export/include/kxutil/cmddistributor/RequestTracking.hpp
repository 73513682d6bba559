#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <boost/exception_ptr.hpp>
#include <boost/optional/optional.hpp>
#include <boost/smart_ptr/shared_ptr.hpp>
#include <boost/thread/future.hpp>

#include "foundation/Export.hpp"
#include "kxutil/cmddistributor/CmdDistributor.hpp"
#include "kxutil/tracelogger/IIPTraceLogger.hpp"

namespace cmddistributor {

/// A distributor's record of one request in flight. It owns all that belongs to the request, so
/// nothing stays behind once it is gone. It is destroyed only through `RequestTrackingDeleter`: the
/// `RequestTrackingPtr` that `makeRequestTracking` returns is shared by `enqueueToIqm` with the
/// distributor's table, and with whoever is handling the request at that moment.
///
/// A request ends when its outcome and the flush of its events have both been reported, or when it
/// is dropped:
///
/// | state     | an outcome              | the flush                | `drop` |
/// |-----------|-------------------------|--------------------------|--------|
/// | in flight | is parked               | is recorded              | ends   |
/// | parked    | replaces the parked one | ends, with the parked    | ends   |
/// | flushed   | ends, with it           | is ignored               | ends   |
/// | ended     | is ignored              | is ignored               | -      |
///
/// The thread that reports the second half satisfies the promise, runs the continuations and
/// answers a pending cancel, in that order.
///
/// Any thread may call anything. No callback runs under the tracking's lock; trace records are
/// written there.
class KXUTIL_EXPORT CmdDistributor::RequestTracking {
public:
    using CancelPromise = boost::promise<CancelStatus>;
    using EventCallbacks = std::unordered_map<std::u16string, RunOptions::EventCallback>;

    /// `delegate` may be null and `continuation` empty.
    RequestTracking(boost::shared_ptr<CmdRequest> request,
                    std::unique_ptr<PromiseDelegate>&& delegate, bool checkForDeadlock,
                    std::function<void()>&& continuation, bool local, const RunOptions& options);
    RequestTracking(const RequestTracking&) = delete;
    RequestTracking& operator=(const RequestTracking&) = delete;

    const boost::shared_ptr<CmdRequest>& getRequest() const { return request_; }
    const std::unordered_set<std::string>& getGroupNames() const { return groupNames_; }

    /// The caller's callbacks by event type name. None is empty.
    const EventCallbacks& getEventCallbacks() const { return eventCallbacks_; }

    /// False when the event has neither a callback nor a fallback to the options' sinks.
    bool executeStructuredOutputCallback(const kxutil::io::StructuredOutputEvent& event) const;

    // The promise. Without one there is nothing to wait for.

    bool hasPromise() const { return delegate_ != nullptr; }
    bool needsDeadlockChecking() const { return checkForDeadlock_ && hasPromise(); }
    bool isRequestDone() const;
    bool willNotDeadlock() const;
    void waitTillReady() const;
    void setWaitCallback(std::function<void()> callback);

    // A send that is held back. While one runs on another thread the first two wait for it, so that
    // a cancel does not overtake its request.

    /// Parks `send`, or with an empty one takes the parked send back. True if one was parked.
    bool setReadyToExecuteCb(std::function<void()> send);
    bool isReadyToExecute() const;

    /// Runs the parked send, if there is one.
    void readyToExecute();

    /// For a thread that is about to wait. If it is in a callback of a local send, that request has
    /// reached its interpreter, and those who wait for the send, whom it may need, can go on.
    static void endSendOfThisThread();

    // The end. These return true when their call is what ended the request.

    using TraceStatus = kxutil::tracelogger::IIP::Status;

    /// The trace records of one report: `arrival` when the report finds the request in flight, and
    /// `end` after it when the report ends it. They are written under the tracking's lock, so that
    /// those of one request come in the order in which its reports were taken, whatever the
    /// threads.
    struct TraceNotes {
        kxutil::tracelogger::IIPTraceLogger& logger;
        const IDType& id;
        TraceStatus arrival;
        TraceStatus end;
    };

    /// A result that reports the shutdown of a local interpreter drops the request. Null `notes`
    /// write nothing.
    bool setValue(std::unique_ptr<IIPResult> result, const TraceNotes* notes = nullptr);
    bool setException(const boost::exception_ptr& exception);
    bool eventmgrFlushed(const TraceNotes* notes = nullptr);

    /// Both halves at once, for a request that its interpreter discarded: the flush, and then
    /// `AlreadyCancelledException` as its outcome, unless one is parked already.
    bool discard(const TraceNotes* notes = nullptr);

    /// Ends the request without an outcome: its future breaks, its waiters are released, a pending
    /// cancel is answered, and its continuations never run.
    bool drop(const TraceNotes* notes = nullptr) noexcept;

    /// True from just before the future is ready.
    bool hasEnded() const { return ended_; }

    /// Runs `continuation` at the end, or at once after it. What it throws is logged.
    void then(std::function<void()> continuation);

    // Output, for a request that has to end before its last event. Writers bracket their work, so
    // that the future does not become ready while one of them is still in a sink.

    /// False when there is to be no more output.
    [[nodiscard]] bool beginOutput();

    /// Both return true to the one caller that finds the output closed and no writer left. That
    /// caller reports the flush.
    [[nodiscard]] bool endOutput();
    [[nodiscard]] bool closeOutput();

    // Cancelling.

    /// Takes `answer`, and satisfies it at the next `cancelled` or at the end; after the end, at
    /// once. Throws `AlreadyCancelledException`, and leaves it, while another is pending.
    void cancel(std::unique_ptr<CancelPromise>&& answer);

    /// Records `status`, unless the end has fixed another, and answers a pending cancel.
    void cancelled(const CancelStatus& status);

    /// Returns once no cancel is pending. Releases the big lock meanwhile.
    void waitForCancelAnswer() const;

private:
    friend struct RequestTrackingDeleter;
    using Lock = std::unique_lock<std::mutex>;

    ~RequestTracking();

    template <class Handover>
    bool reportOutcome(boost::optional<CancelStatus> status, const TraceNotes* notes,
                       Handover handOver);
    template <class Handover>
    bool end(Lock lock, const TraceNotes* notes, Handover handOver);
    void trace(const TraceNotes* notes, TraceStatus TraceNotes::*status) const noexcept;
    std::vector<std::function<void()>> takeContinuations();
    void answerCancel();

    template <class Condition>
    Lock lockWhen(Condition condition) const;
    Lock lockBetweenSends() const;

    const boost::shared_ptr<CmdRequest> request_;
    const std::unique_ptr<PromiseDelegate> delegate_;
    const bool checkForDeadlock_;
    const bool local_;
    const std::unordered_set<std::string> groupNames_;
    const EventCallbacks eventCallbacks_;
    kxutil::io::StructuredOutputCallbacks structuredCallbacks_;

    // Taken before the delegate's own lock.
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;  // a send is over, or a cancel answered
    std::function<void()> parkedSend_;
    bool sending_ = false;
    bool hasOutcome_ = false;
    bool flushed_ = false;
    std::atomic<bool> ended_ = false;
    bool outputClosed_ = false;
    int writers_ = 0;
    std::vector<std::function<void()>> continuations_;
    bool continuationsTaken_ = false;
    CancelStatus status_ = CancelStatus::NotCancelled;
    boost::optional<CancelStatus> outcomeStatus_;  // what the outcome will make of status_
    std::unique_ptr<CancelPromise> pendingCancel_;
};

}  // namespace cmddistributor
