// DefaultDistributor: the road of a request from its caller to the message service.

#include <stdexcept>
#include <utility>

#include <boost/exception/diagnostic_information.hpp>
#include <boost/smart_ptr/make_shared_object.hpp>

#include "cmddistributor/DeadlockChecker.hpp"
#include "cmddistributor/DefaultEventMgrBypass.hpp"
#include "cmddistributor/RequestTable.hpp"
#include "foundation/msg_svc/exchange/ExchangeApi.hpp"
#include "kxutil/cmddistributor/DefaultDistributor.hpp"
#include "kxutil/cmddistributor/IIPEnqueueMessage.hpp"
#include "kxutil/cmddistributor/IIPStateEvents.hpp"
#include "kxutil/io/RichCommandWindowFeature.hpp"
#include "kxutil/requests/EvalIIP.hpp"

namespace cmddistributor {
namespace {

using foundation::log::Severity;
using foundation::msg_svc::exchange::ExchangeApi;
using foundation::msg_svc::exchange::ReplyPtr;

void checkOptions(const RunOptions& options, const CmdRequest& request) {
    const auto isEmpty = [](const RunOptions::OptionalName& name) { return name && name->empty(); };
    const auto conflict = [](const RunOptions::SinkPtr& chosen, const RunOptions::SinkPtr& own) {
        return chosen != nullptr && chosen != own;
    };
    if (isEmpty(options.getQueueName())) {
        throw std::logic_error("empty string is not a valid name for a named packet");
    }
    if (isEmpty(options.getCoalescerName())) {
        throw std::logic_error("empty string is not a valid name for a coalescer");
    }
    if (conflict(options.getOutSink(), request.getOutputSink()) ||
        conflict(options.getErrSink(), request.getErrorSink())) {
        throw std::logic_error("The CmdRequest and the RunOptions specify conflicting text sinks.");
    }
    if (!kxutil::io::isRichCommandWindowFeatureEnabled() && !options.get().empty()) {
        throw std::logic_error(
            "Structured callbacks should not be specified when the feature is disabled.");
    }
}

[[noreturn]] void refuseIdInFlight() {
    throw std::logic_error("attempting to enqueue the same CmdRequest twice.");
}

void prepareUnit(const CmdDistributor::RequestTracking& tracking, CmdDistributor& distributor) {
    IIP& unit = *tracking.getRequest()->getIIP();
    unit.setBypassMustFlush(
        tracking.getEventCallbacks().contains(IIPStartedEvent::Traits::getTypeName()));
    if (distributor.isLocal()) {
        return;
    }
    if (const auto* const evaluation = dynamic_cast<const EvalIIP*>(&unit)) {
        evaluation->preProcess(distributor.getExchangeName(),
                               ExchangeApi::instance()->getExchangeName());
    }
}

}  // namespace

CmdDistributor::RequestTrackingPtr DefaultDistributor::makeRequestTracking(
    boost::shared_ptr<CmdRequest> request, std::unique_ptr<PromiseDelegate>&& delegate,
    const RunOptions& options, const IDType& /*id*/, bool checkForDeadlock,
    std::function<void()>&& continuation) {
    return RequestTrackingPtr(new RequestTracking(std::move(request), std::move(delegate),
                                                  checkForDeadlock, std::move(continuation), local_,
                                                  options));
}

void DefaultDistributor::enqueueToIqm(RequestTrackingPtr&& tracking, const IDType& id,
                                      RunOptions options, ByPassMode mode) {
    if (tracking == nullptr) {
        return;
    }
    checkOptions(options, *tracking->getRequest());
    if (requests_->findInFlight(id) != nullptr) {
        refuseIdInFlight();  // before the unit is touched: it may be the first request's too
    }
    subscribeFor(*tracking);
    prepareUnit(*tracking, *this);

    const SharedTracking shared = std::move(tracking);
    if (shared->needsDeadlockChecking()) {
        shared->setWaitCallback(DeadlockChecker::forRequest(weakSelf(), shared, id));
    }
    MessagePtr message = makeEnqueueMessage(*shared->getRequest(), id, options);
    if (options.getReadyToExecute()) {
        track(shared, id, mode);
        // After another process's shutdown, whoever has its exchange name now is a stranger.
        if (local_ || requests_->find(id) != nullptr) {
            sendToIqm(std::move(message), id, *shared);
        }
    } else {
        // Parked before a cancel can find the request. It runs only within our `readyToExecute`.
        shared->setReadyToExecuteCb([this, message = std::move(message), id, &parked = *shared] {
            sendToIqm(message, id, parked);
        });
        track(shared, id, mode);
    }
}

void DefaultDistributor::readyToExecute(const IDType& id) {
    if (const SharedTracking tracking = requests_->findInFlight(id)) {
        tracking->readyToExecute();
    }
}

DefaultDistributor::MessagePtr DefaultDistributor::makeEnqueueMessage(
    const CmdRequest& request, const IDType& id, const RunOptions& options) const {
    IIPEnqueueMessage::EventTags tags;
    for (const std::u16string& tag : options.getEventTags()) {
        tags.emplace(tag, id);
    }
    return boost::make_shared<IIPEnqueueMessage>(
        request.getIIP(), id, qcrId_, qvmId_, eventMgr_, options.getDequeueMode(),
        options.getQueueName().value_or(u""), options.getCapabilities(), options.getImpersonator(),
        options.getOkToFlushSparingly(), options.getCoalescerName().value_or(u""),
        options.getCoalesceableData(), options.getSuppressDebugControlOutput(),
        options.getCommandWindowRowSize(), options.getCommandWindowColSize(),
        options.getAllowAutoCancel(), options.getGroupNames(), options.getMaxRunTime(),
        std::move(tags));
}

/// Enters the request in the bypass and then in the table, so that whoever ends it finds both
/// entries. After a shutdown it is in neither, and its future breaks when the enqueue returns.
void DefaultDistributor::track(const SharedTracking& tracking, const IDType& id, ByPassMode mode) {
    bool enteredBypass = false;
    if (local_ && tracking->hasPromise() && mode == ByPassMode::Allowed) {
        const auto& ours = detail::DefaultEventMgrBypass::instance();
        const auto bypass = tracking->getRequest()->getIIP()->setEventMgrBypass(ours);
        enteredBypass = bypass->addOwner(id, weak_from_this());
        if (!enteredBypass && bypass == ours) {
            refuseIdInFlight();  // perhaps on another distributor, which would get both results
        }
    }

    using enum detail::RequestTable::Insertion;
    const auto insertion = requests_->insert(id, tracking);
    if (insertion != Done && enteredBypass) {
        leaveBypass(id);
    }
    if (insertion == IdInFlight) {
        refuseIdInFlight();
    }
}

void DefaultDistributor::sendToIqm(MessagePtr message, const IDType& id,
                                   RequestTracking& tracking) {
    const WeakPtr self = weakSelf();
    try {
        const boost::shared_ptr<IIP>& unit = tracking.getRequest()->getIIP();
        KXUTIL_LOG(logger_, Severity::Traffic) << "Sending to IQM: \n" << unit->toString();
        if (traceLogger_.getEnabled()) {
            traceLogger_.log(unit, id, TraceStatus::created);
        }
        ExchangeApi::Continuation continuation{.onReply =
                                                   [self, id](const ReplyPtr& reply) {
                                                       if (const Ptr distributor = self.lock()) {
                                                           distributor->onReply(id, reply);
                                                       }
                                                   },
                                               .onFailure =
                                                   [self, id](const boost::exception_ptr& failure) {
                                                       if (const Ptr distributor = self.lock()) {
                                                           distributor->onFailure(id, failure);
                                                       }
                                                   }};
        ExchangeApi::instance()->submit(std::move(message), iqmAddress_, submitValue_,
                                        std::move(continuation));
    } catch (...) {
        KXUTIL_LOG(logger_, Severity::Caught)
            << "Exception caught: "
            << boost::current_exception_diagnostic_information(/*verbose=*/true);
        failRequest(id, tracking);
    }
}

/// Ends a request that was not sent, and so gets no events, with the exception being handled.
void DefaultDistributor::failRequest(const IDType& id, RequestTracking& tracking) {
    leaveBypass(id);
    tracking.eventmgrFlushed();
    tracking.setException(foundation::core::except::currentException());
    requests_->erase(id, tracking);
}

}  // namespace cmddistributor
