/*
 * Turns an enqueue message into a request and sends its outcome back to the caller. The outcome
 * takes one of two roads: straight to a distributor in this process through the bypass, or as a
 * reply over the exchange. An interruption only leaves a reason and ends workspace waits; the
 * thread that runs the request has to act on it.
 */
#include "queue/Request.hpp"

#include <utility>

#include "foundation/msg_svc/exchange/ExchangeApi.hpp"
#include "kxutil/cmddistributor/IIPReply.hpp"
#include "kxutil/feval/FEvalIIP.hpp"
#include "kxutil/requests/EvalIIP.hpp"
#include "kxutil/requests/PackagedTaskIIP.hpp"

namespace iqm {
namespace {

using namespace cmddistributor;
using foundation::msg_svc::exchange::ExchangeApi;
using foundation::msg_svc::exchange::Routing;
using kxutil::cmddistributor::IIPReply;

Request::Kind kindOf(const IIP* unit) {
    if (dynamic_cast<const EvalIIP*>(unit) != nullptr) {
        return Request::Kind::Evaluation;
    }
    if (dynamic_cast<const PackagedTaskIIP*>(unit) != nullptr) {
        return Request::Kind::Task;
    }
    return dynamic_cast<const FEvalIIP*>(unit) != nullptr ? Request::Kind::Call
                                                          : Request::Kind::Unknown;
}

}  // namespace

// Members are set in the order of their declaration: `kind` needs `unit`, and `isRemote` must read
// the routing before `routing_` takes it over.
Request::Request(Routing routing, IIPEnqueueMessage&& message, const EventChannel& channel)
    : id(message.getID()),
      unit(message.getIIP()),
      kind(kindOf(unit.get())),
      isRemote(routing.getSenderExchangeName() != ExchangeApi::instance()->getExchangeName()),
      mode(message.getDequeueMode()),
      capabilities(message.getCapabilities()),
      maxRunTime(message.getMaxRunTime()),
      structuredOutputTags(message.getStructuredOutputEventTags()),
      events(channel),
      routing_(std::move(routing)) {
    if (isRemote && kind == Kind::Evaluation) {
        // The cast holds because `kindOf` gives `Evaluation` only for a unit that is an `EvalIIP`.
        static_cast<const EvalIIP&>(*unit).postProcess();
    }
}

// The last event goes before the result on either road, so that a caller's callbacks for it have
// run when its future is ready.
void Request::finish(std::unique_ptr<IIPResult> result, DequeueMode takenAt) const {
    events.publish<IIPCompletedEvent>(id, takenAt);
    events.publish<detail::LastIIPEvent>(id, takenAt);
    if (const auto bypass = openBypass()) {
        bypass->deliverResult(std::move(result), routing_, unit->getBypassMustFlush());
    } else {
        routing_.reply(boost::make_shared<IIPReply>(id, std::move(result)));
    }
}

void Request::discard() const {
    events.publish<IIPDiscardedEvent>(id);
    if (const auto bypass = openBypass()) {
        bypass->deliverDiscarded(IIPDiscardedEvent(id), routing_);
    } else {
        // The null result stands for a request that gave no answer.
        routing_.reply(boost::make_shared<IIPReply>(id, nullptr));
    }
}

// A failure needs no event to complete it, so it also reaches a caller who listens elsewhere.
void Request::refuse(const RuntimeException& reason) const {
    routing_.fail(std::make_exception_ptr(reason));
}

void Request::interrupt(const char* reason) noexcept {
    const char* none = nullptr;
    // Succeeds only while the reason is null. If a cancel is followed by a shutdown, "The request
    // was cancelled." stays.
    interruption_.compare_exchange_strong(none, reason);
    if (isInterruptible()) {
        workspaceWaits_.interrupt();
    }
}

boost::shared_ptr<IIP::EventMgrBypass> Request::openBypass() const {
    // A remote request is not asked for a bypass, and one whose owner no longer knows the id is
    // passed over in favour of the reply.
    auto bypass = isRemote ? nullptr : unit->getEventMgrBypass();
    return bypass && bypass->hasOwner(id) ? bypass : nullptr;
}

}  // namespace iqm
