#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/optional/optional.hpp>
#include <boost/smart_ptr/shared_ptr.hpp>
#include <boost/smart_ptr/weak_ptr.hpp>

#include "foundation/Export.hpp"
#include "foundation/log/DiagnosticLogger.hpp"
#include "foundation/msg_svc/eventmgr/Connection.hpp"
#include "foundation/msg_svc/exchange/Address.hpp"
#include "foundation/msg_svc/exchange/Message.hpp"
#include "kxutil/cmddistributor/CmdDistributor.hpp"
#include "kxutil/tracelogger/IIPTraceLogger.hpp"

namespace cmddistributor {

class IIPStateEvent;

namespace detail {
class DefaultEventMgrBypass;
class RequestTable;
}  // namespace detail

/// The distributor that `CmdDistributor::create` and `instance` hand out; the contract, its threads
/// and what its operations throw are there.
///
/// It keeps a table of the requests in flight. A request's outcome comes back as the reply to its
/// message or, in this process, through the bypass; the flush is its last event. Everything that
/// calls back holds the distributor weakly, so it must be owned by a `boost::shared_ptr`, and
/// dropping that ends its requests: their futures report `boost::broken_promise`.
///
/// The constructors throw `std::invalid_argument` for a null event manager and for an exchange name
/// that `Address` refuses. The statics may be called from any thread.
class KXUTIL_EXPORT DefaultDistributor : public CmdDistributor {
public:
    using Ptr = boost::shared_ptr<DefaultDistributor>;

    /// For a context of this process, on the session's event manager.
    explicit DefaultDistributor(const QcrID& qcrId);
    DefaultDistributor(const QcrID& qcrId, const std::string& exchangeName,
                       const boost::optional<QvmID>& qvmId, const EventMgrPtr& eventMgr);
    ~DefaultDistributor() override;

    /// What is behind `create` and `instance`.
    static Ptr createDefaultInstance(const QcrID& qcrId, const std::string& exchangeName,
                                     const boost::optional<QvmID>& qvmId,
                                     const EventMgrPtr& eventMgr);
    static Ptr getInstance(const QcrID& qcrId);
    static Ptr getInstance(const QvmID& qvmId);

    /// What `getInstance` finds for each context from `BlessedQcrID` up, in no particular order.
    static std::vector<Ptr> getAllLocalInstances();

    /// Lets go of the distributors that `getInstance` made.
    static void destroyAll();

    using CmdDistributor::cancel;

    void readyToExecute(const IDType& id) override;
    void addContinuation(const IDType& id, std::function<void()> continuation) override;
    boost::shared_future<CancelStatus> cancel(const IDType& id, bool evenIfRunning) override;
    void cancelGroup(const std::string& groupName, bool evenIfRunning) noexcept override;
    void flushEventMgr() override;
    void publishIqmInputRequestEvent(QcrID qcrId, kxutil::prompt::InputRequester requester,
                                     const IDType& id, unsigned executionStackDepth) const override;

    QcrID getQcrID() override { return qcrId_; }
    const std::string& getExchangeName() override { return iqmAddress_.getExchangeName(); }
    std::shared_ptr<kxutil::debugger::Debugger> getDebugger() override { return debugger_; }
    bool isLocal() override { return local_; }

    RequestTrackingPtr makeRequestTracking(boost::shared_ptr<CmdRequest> request,
                                           std::unique_ptr<PromiseDelegate>&& delegate,
                                           const RunOptions& options, const IDType& id,
                                           bool checkForDeadlock,
                                           std::function<void()>&& continuation) override;
    void enqueueToIqm(RequestTrackingPtr&& tracking, const IDType& id, RunOptions options,
                      ByPassMode mode) override;

private:
    friend class detail::DefaultEventMgrBypass;

    using BaseEvent = foundation::msg_svc::eventmgr::BaseEvent;
    using MessagePtr = foundation::msg_svc::exchange::MessagePtr;
    using ScopedConnection = foundation::msg_svc::eventmgr::ScopedConnection;
    using SharedTracking = std::shared_ptr<RequestTracking>;
    using TraceStatus = kxutil::tracelogger::IIP::Status;
    using WeakPtr = boost::weak_ptr<DefaultDistributor>;

    WeakPtr weakSelf();

    // Sending.cpp
    MessagePtr makeEnqueueMessage(const CmdRequest& request, const IDType& id,
                                  const RunOptions& options) const;
    void track(const SharedTracking& tracking, const IDType& id, ByPassMode mode);
    void sendToIqm(MessagePtr message, const IDType& id, RequestTracking& tracking);
    void failRequest(const IDType& id, RequestTracking& tracking);

    // Completion.cpp
    void onReply(const IDType& id, const foundation::msg_svc::exchange::ReplyPtr& reply);
    void onFailure(const IDType& id, const boost::exception_ptr& failure);
    void completed(std::unique_ptr<IIPResult> result);
    void cancelled(const IDType& id);
    SharedTracking answered(const IDType& id);
    void eventMgrFlushed(const IDType& id, const TraceStatus& reason);
    void dropAllRequests() noexcept;
    void leaveBypass(const IDType& id) noexcept;

    // Cancelling.cpp
    CancelStatus askToCancel(const IDType& id, bool evenIfRunning);

    // EventRouting.cpp
    template <class Action>
    auto makeHandler(Action action);
    void subscribeFor(const RequestTracking& tracking);
    void subscribe();
    void subscribeByName(const std::u16string& typeName);
    void dispatchEventToRequest(const std::u16string& typeName, const BaseEvent& event);
    void dispatchFinalEvent(const IIPStateEvent& event, TraceStatus reason);
    template <class Writer>
    void dispatchOutput(const IDType& id, Writer write);
    bool isDeliveringRemoteEvent() const;

    // DeadlockChecker.cpp
    class DeadlockChecker;

    const foundation::log::DiagnosticLogger logger_{"cmddistributor::DefaultDistributor"};
    const QcrID qcrId_;
    const boost::optional<QvmID> qvmId_;
    const foundation::msg_svc::exchange::Address iqmAddress_;
    const bool local_;
    const EventMgrPtr eventMgr_;
    const unsigned submitValue_;
    kxutil::tracelogger::IIPTraceLogger traceLogger_;
    const std::shared_ptr<kxutil::debugger::Debugger> debugger_;
    const std::unique_ptr<detail::RequestTable> requests_;

    std::mutex subscriptionMutex_;
    std::atomic<bool> subscribed_ = false;
    std::vector<ScopedConnection> connections_;
    std::unordered_map<std::u16string, ScopedConnection> connectionsByTypeName_;
};

}  // namespace cmddistributor
