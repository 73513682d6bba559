// DefaultDistributor: ending requests early.

#include <utility>

#include <boost/exception/diagnostic_information.hpp>
#include <boost/smart_ptr/make_shared_object.hpp>

#include "cmddistributor/DeadlockChecker.hpp"
#include "cmddistributor/RequestTable.hpp"
#include "foundation/log/TraceScope.hpp"
#include "foundation/msg_svc/exchange/ExchangeApi.hpp"
#include "foundation/msg_svc/threadutil/CountedMutex.hpp"
#include "kxutil/cmddistributor/DefaultDistributor.hpp"
#include "kxutil/cmddistributor/IIPCancelMessage.hpp"

namespace cmddistributor {

namespace exchange = foundation::msg_svc::exchange;
namespace threadutil = foundation::msg_svc::threadutil;
using foundation::log::Severity;

boost::shared_future<CmdDistributor::CancelStatus> DefaultDistributor::cancel(const IDType& id,
                                                                              bool evenIfRunning) {
    KXUTIL_TRACE_SCOPE(logger_);
    KXUTIL_LOG(logger_, Severity::Arguments)
        << " iipId=" << id << " evenIfRunning=" << evenIfRunning;

    auto promise = std::make_unique<RequestTracking::CancelPromise>();
    boost::shared_future<CancelStatus> answer = promise->get_future().share();

    const SharedTracking tracking = requests_->find(id);
    if (tracking == nullptr) {
        promise->set_value(CancelStatus::NothingToCancel);
        return answer;
    }
    if (const bool wasHeldBack = tracking->setReadyToExecuteCb(nullptr); wasHeldBack) {
        cancelled(id);
        promise->set_value(CancelStatus::Cancelled);
        return answer;
    }

    promise->set_wait_callback(
        detail::PromiseWaitCallback(DeadlockChecker::forCancel(weakSelf(), tracking)));
    tracking->cancel(std::move(promise));
    if (answer.is_ready()) {
        return answer;  // the request has just ended
    }

    // An accepted cancel is waited out, unless this thread may be holding up the request's last
    // event. In any case but a refusal it is the request's end that gives the answer.
    const threadutil::ReleaseCountedMutexGuard released(*threadutil::getBFL());
    const CancelStatus status = askToCancel(id, evenIfRunning);
    if (status == CancelStatus::NothingToCancel || status == CancelStatus::NotCancelled) {
        tracking->cancelled(status);
    } else if (status == CancelStatus::Cancelled && !isDeliveringRemoteEvent()) {
        tracking->waitTillReady();
        answer.wait();
    }
    return answer;
}

CmdDistributor::CancelStatus DefaultDistributor::askToCancel(const IDType& id, bool evenIfRunning) {
    using CancelReplyPtr = boost::shared_ptr<const IIPCancelReply>;
    const exchange::Address address(getExchangeName(),
                                    exchange::Address::SpecializedQueues::unordered());
    boost::future<CancelReplyPtr> pending =
        exchange::ExchangeApi::instance()->submitWithContinuation(
            boost::make_shared<IIPCancelMessage>(id, evenIfRunning), address, submitValue_,
            boost::make_shared<boost::promise<CancelReplyPtr>>(), &IIPCancelReply::assignToPromise);
    const CancelReplyPtr reply = pending.get();
    return reply != nullptr ? CancelStatus(reply->getStatus()) : CancelStatus::NothingToCancel;
}

void DefaultDistributor::cancelGroup(const std::string& groupName, bool evenIfRunning) noexcept {
    KXUTIL_TRACE_SCOPE(logger_);
    KXUTIL_LOG(logger_, Severity::Arguments)
        << " groupName=" << groupName << " evenIfRunning=" << evenIfRunning;

    for (const IDType& id : requests_->membersOf(groupName)) {
        try {
            cancel(id, evenIfRunning);
        } catch (...) {
            KXUTIL_LOG(logger_, Severity::Unhandled)
                << "Cannot cancel request " << id << ": "
                << boost::current_exception_diagnostic_information();
        }
    }
}

}  // namespace cmddistributor
