#pragma once

/// A distributor hands requests to the interpreter of one runtime context, in this process or in
/// another, and brings their output, events and results back.
///
///     const IDType id;
///     boost::future<void> done = distributor->enqueue(request, RunOptions(), id);
///     distributor->addContinuation(id, [] { std::cout << "over\n"; });
///     done.get();
///
/// **Every future ends**, exactly once and after all of its request's output, with one of these:
/// - the request's value, or its `RuntimeException`;
/// - `AlreadyCancelledException`: the request was cancelled or discarded before it ran;
/// - a `RuntimeException` with `EXECUTION_INTERNAL_ERROR`: the request or its reply did not get
///   through, for instance because the interpreter's process is gone;
/// - `boost::broken_promise`: the interpreter shut down, or the distributor was destroyed, first.
///   Such a request runs no continuations. After a shutdown every new request ends so at once.
///
/// **Waiting.** A thread that holds the big lock gives it up until the request has ended, even in a
/// timed wait. On the context's own interpreter thread the request is run on the spot; where that
/// cannot be done the wait throws `WrongThreadException` or `NotReadyToExecuteException`.
///
/// **Threads.** Any thread may call anything. Sinks, event callbacks and continuations run on the
/// interpreter's or the message service's threads, under no lock of the distributor, and may
/// enqueue and cancel. They must not wait for a request of a distributor that is not local, because
/// they may be holding up the very events that end it.

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <boost/optional/optional.hpp>
#include <boost/smart_ptr/enable_shared_from_this.hpp>
#include <boost/smart_ptr/shared_ptr.hpp>
#include <boost/thread/future.hpp>

#include "foundation/Export.hpp"
#include "foundation/msg_svc/eventmgr/EventMgr.hpp"
#include "foundation/msg_svc/exchange/IDType.hpp"
#include "kxutil/cmddistributor/PromiseDelegate.hpp"
#include "kxutil/cmddistributor/RunOptions.hpp"
#include "kxutil/core/ContextIDs.hpp"
#include "kxutil/core/FutureExceptions.hpp"
#include "kxutil/core/RuntimeException.hpp"
#include "kxutil/events/InputRequester.hpp"
#include "kxutil/requests/CmdRequest.hpp"

namespace kxutil::debugger {
class Debugger;
}

namespace cmddistributor {

class KXUTIL_EXPORT CmdDistributor : public boost::enable_shared_from_this<CmdDistributor> {
public:
    using EventMgrPtr = boost::shared_ptr<foundation::msg_svc::eventmgr::EventMgr>;
    using IDType = foundation::msg_svc::exchange::IDType;
    using QcrID = kxutil::contextmgr::QcrID;
    using QvmID = kxutil::contextmgr::QvmID;

    enum class CancelStatus : std::int32_t {
        NothingToCancel = 0,  ///< no such request is in flight, or nobody is there to cancel it
        NotCancelled = 1,     ///< it runs, or ran, to its end
        Cancelled = 2,        ///< it never ran
        Interrupted = 3,      ///< it ended with `EXECUTION_INTERRUPTED`
    };

    /// Whether an interpreter in this process may hand the result over directly.
    enum class ByPassMode : std::int32_t { Allowed = 0, Forbidden = 1 };

    class RequestTracking;

    struct KXUTIL_EXPORT RequestTrackingDeleter {
        void operator()(RequestTracking* tracking) const noexcept;
    };

    using RequestTrackingPtr = std::unique_ptr<RequestTracking, RequestTrackingDeleter>;

    /// A distributor for the interpreter behind `exchangeName`, which publishes the events of its
    /// requests on `eventMgr`. The caller owns it. Throws `std::invalid_argument` for a null
    /// `eventMgr` and for a name that `Address` refuses.
    ///
    /// For another process each call makes a new one. In this process a context gets only one,
    /// which `instance` finds too: later calls return it while it lives, and null afterwards.
    static boost::shared_ptr<CmdDistributor> create(const QcrID& qcrId,
                                                    const std::string& exchangeName,
                                                    const boost::optional<QvmID>& qvmId,
                                                    const EventMgrPtr& eventMgr);

    /// The distributor of a context of this process: the living one that `create` made, or else one
    /// on the session's event manager that the library makes and keeps.
    static boost::shared_ptr<CmdDistributor> instance(const QcrID& qcrId);

    /// The living distributor that `create` made for an instance of this process, or null.
    static boost::shared_ptr<CmdDistributor> instance(const QvmID& qvmId);

    CmdDistributor(const CmdDistributor&) = delete;
    CmdDistributor& operator=(const CmdDistributor&) = delete;
    virtual ~CmdDistributor();

    /// Sends `request` under the name `id`, and shares it until it has ended.
    ///
    /// Throws `std::invalid_argument` for a null request or one without a unit, and
    /// `std::logic_error` for an id that is in flight and for options that name an empty queue or
    /// coalescer, other sinks than the request's, or structured callbacks while that feature is
    /// off. Nothing is sent then. Any later failure arrives through the future.
    template <std::derived_from<CmdRequest> Request>
    auto enqueue(const boost::shared_ptr<Request>& request, RunOptions options = {},
                 const IDType& id = {})
        -> boost::future<typename CmdRequestTraits<Request>::ResultType> {
        using Traits = CmdRequestTraits<Request>;
        auto delegate =
            std::make_unique<PromiseDelegateT<typename Traits::ResultType>>(&Traits::extractResult);
        auto future = delegate->getFuture();
        enqueueWithDelegate(request, std::move(delegate), std::move(options), id);
        return future;
    }

    /// The same for a caller who wants no future.
    virtual void enqueue(const boost::shared_ptr<CmdRequest>& request, RunOptions options,
                         const IDType& id);

    /// Sends a request whose options held it back. Does nothing for any other id.
    virtual void readyToExecute(const IDType& id);

    /// Runs `continuation` on the thread that ends the request, once its future is ready; what it
    /// throws there is logged. If no such request is in flight it runs here and now.
    virtual void addContinuation(const IDType& id, std::function<void()> continuation);

    /// Takes the request out of the interpreter's queue or, with `evenIfRunning`, interrupts it.
    /// Waits for the interpreter's answer with the big lock released. The future of an interruption
    /// becomes ready when the request has ended and its continuations have run. Any other is ready
    /// on return, unless the caller is handling an event of a distributor that is not local.
    ///
    /// Throws `AlreadyCancelledException` while an earlier cancel of the request is unanswered, and
    /// `ExchangeError` when the interpreter cannot be reached.
    virtual boost::shared_future<CancelStatus> cancel(const IDType& id, bool evenIfRunning) = 0;

    /// Cancels without interrupting, and waits. True when the request will never run.
    bool cancel(const IDType& id);

    /// Cancels each request of the group, in the order of their ids.
    virtual void cancelGroup(const std::string& groupName, bool evenIfRunning) noexcept = 0;

    /// Returns once the events published so far have reached their sinks and callbacks.
    virtual void flushEventMgr();

    /// Announces that an interpreter asks for input, on the event manager of the distributor that
    /// `create` made for `qcrId`; for an id below `BlessedQcrID`, on those of all real contexts.
    virtual void publishIqmInputRequestEvent(QcrID qcrId, kxutil::prompt::InputRequester requester,
                                             const IDType& id, unsigned executionStackDepth) const;

    virtual QcrID getQcrID() = 0;
    virtual const std::string& getExchangeName() = 0;
    virtual std::shared_ptr<kxutil::debugger::Debugger> getDebugger() = 0;

    /// Whether the interpreter is in this process.
    virtual bool isLocal() = 0;

    /// The two steps of `enqueue`, for a caller who brings a delegate of its own, or none.
    virtual RequestTrackingPtr makeRequestTracking(boost::shared_ptr<CmdRequest> request,
                                                   std::unique_ptr<PromiseDelegate>&& delegate,
                                                   const RunOptions& options, const IDType& id,
                                                   bool checkForDeadlock,
                                                   std::function<void()>&& continuation) = 0;
    virtual void enqueueToIqm(RequestTrackingPtr&& tracking, const IDType& id, RunOptions options,
                              ByPassMode mode) = 0;

protected:
    CmdDistributor() = default;

private:
    void enqueueWithDelegate(boost::shared_ptr<CmdRequest> request,
                             std::unique_ptr<PromiseDelegate> delegate, RunOptions&& options,
                             const IDType& id);
};

}  // namespace cmddistributor
