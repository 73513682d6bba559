// DefaultDistributor: how a request ends. Every road leads to `completed`, `cancelled` and
// `eventMgrFlushed`; the one whose report ends the request takes it out of the table.

#include <sstream>
#include <string>
#include <typeinfo>
#include <utility>

#include <boost/core/demangle.hpp>
#include <boost/exception_ptr.hpp>

#include "cmddistributor/DefaultEventMgrBypass.hpp"
#include "cmddistributor/RequestTable.hpp"
#include "foundation/log/TraceScope.hpp"
#include "kxutil/cmddistributor/DefaultDistributor.hpp"
#include "kxutil/cmddistributor/IIPReply.hpp"

namespace cmddistributor {
namespace {

using foundation::log::Severity;

RuntimeException toRuntimeException(const boost::exception_ptr& failure) {
    using enum kxutil::cmddistributor::inExecutionStatus;
    try {
        boost::rethrow_exception(failure);
    } catch (const RuntimeException& error) {
        return error;
    } catch (const FutureException& error) {
        return RuntimeException(EXECUTION_FAILED, error.what());
    } catch (const std::exception& error) {
        return RuntimeException(EXECUTION_INTERNAL_ERROR, error.what());
    } catch (...) {
        return RuntimeException(EXECUTION_INTERNAL_ERROR);
    }
}

/// What came in place of an `IIPReply` with a result or a discard.
std::string describeUnusable(const foundation::msg_svc::exchange::ReplyPtr& reply) {
    using foundation::msg_svc::exchange::Reply;
    if (reply == nullptr) {
        return "it is a null object";
    }
    if (reply == Reply::defaultReply()) {
        return "it is empty";
    }
    if (dynamic_cast<const kxutil::cmddistributor::IIPReply*>(reply.get()) != nullptr) {
        return "it is an IIPReply without either";
    }
    const Reply& other = *reply;
    return "it is a " + boost::core::demangle(typeid(other).name());
}

std::string describe(const IIPResult& result) {
    std::ostringstream text;
    result.fillStream(text);
    return text.str();
}

}  // namespace

void DefaultDistributor::onReply(const IDType& id,
                                 const foundation::msg_svc::exchange::ReplyPtr& reply) {
    using kxutil::cmddistributor::IIPReply;

    // This reply has no other reader.
    auto* const answer = const_cast<IIPReply*>(dynamic_cast<const IIPReply*>(reply.get()));
    if (answer != nullptr) {
        if (std::unique_ptr<IIPResult> result = answer->getResult()) {
            completed(std::move(result));
            return;
        }
        if (answer->wasDiscarded()) {
            cancelled(answer->getID());
            return;
        }
    }
    // In this process any other reply only says that the outcome took the bypass. From another
    // process, where there is none, it is the peer's fault, and nothing else would end the request.
    if (!local_) {
        onFailure(id, boost::copy_exception(RuntimeException(
                          kxutil::cmddistributor::inExecutionStatus::EXECUTION_INTERNAL_ERROR,
                          "The reply to the request holds neither its result nor its discard: " +
                              describeUnusable(reply) + ".")));
    }
}

void DefaultDistributor::onFailure(const IDType& id, const boost::exception_ptr& failure) {
    const SharedTracking tracking = requests_->findInFlight(id);
    if (tracking == nullptr) {
        return;
    }
    completed(std::make_unique<IIPResult>(id, toRuntimeException(failure)));

    // No last event is to be expected. If a sink is being written to, its writer stands in for it.
    if (!tracking->hasEnded() && tracking->closeOutput()) {
        eventMgrFlushed(id, TraceStatus::discardedEvent);
    }
}

// Each report writes its trace records in the tracking, as one step with finding the request in
// flight there: so another report of the same request cannot come between them.

void DefaultDistributor::completed(std::unique_ptr<IIPResult> result) {
    KXUTIL_TRACE_SCOPE(logger_);
    const IDType id = result->getID();
    KXUTIL_LOG(logger_, Severity::Arguments) << " *result=" << describe(*result);
    KXUTIL_LOG(logger_, Severity::Arguments) << " id=" << id;

    const SharedTracking tracking = answered(id);
    if (tracking == nullptr) {
        return;
    }
    const RequestTracking::TraceNotes notes{traceLogger_, id, TraceStatus::reply,
                                            TraceStatus::completed};
    if (tracking->setValue(std::move(result), &notes)) {
        requests_->erase(id, *tracking);
    }
}

void DefaultDistributor::cancelled(const IDType& id) {
    KXUTIL_TRACE_SCOPE(logger_);
    KXUTIL_LOG(logger_, Severity::Arguments) << " id=" << id;

    const SharedTracking tracking = answered(id);
    if (tracking == nullptr) {
        return;
    }
    const RequestTracking::TraceNotes notes{traceLogger_, id, TraceStatus::reply,
                                            TraceStatus::discarded};
    if (tracking->discard(&notes)) {
        requests_->erase(id, *tracking);
    }
}

/// The request in flight whose outcome has come, out of the bypass; or null.
DefaultDistributor::SharedTracking DefaultDistributor::answered(const IDType& id) {
    SharedTracking tracking = requests_->findInFlight(id);
    if (tracking != nullptr) {
        leaveBypass(id);
    }
    return tracking;
}

void DefaultDistributor::eventMgrFlushed(const IDType& id, const TraceStatus& reason) {
    KXUTIL_TRACE_SCOPE(logger_);
    KXUTIL_LOG(logger_, Severity::Arguments) << " id=" << id;

    const SharedTracking tracking = requests_->findInFlight(id);
    if (tracking == nullptr) {
        return;
    }
    const bool isDiscard = reason == TraceStatus::discardedEvent;
    const RequestTracking::TraceNotes notes{
        traceLogger_, id, reason, isDiscard ? TraceStatus::discarded : TraceStatus::completed};
    if (tracking->eventmgrFlushed(&notes)) {
        requests_->erase(id, *tracking);
    }
}

void DefaultDistributor::addContinuation(const IDType& id, std::function<void()> continuation) {
    if (!continuation) {
        return;
    }
    if (const SharedTracking tracking = requests_->find(id)) {
        tracking->then(std::move(continuation));
    } else {
        continuation();
    }
}

void DefaultDistributor::dropAllRequests() noexcept {
    for (const auto& [id, tracking] : requests_->close()) {
        leaveBypass(id);
        tracking->drop();
    }
}

/// Comes before the future is ready, from which moment the caller may use the id again.
void DefaultDistributor::leaveBypass(const IDType& id) noexcept {
    if (local_) {
        detail::DefaultEventMgrBypass::instance()->removeOwner(id, weak_from_this());
    }
}

}  // namespace cmddistributor
