// DefaultDistributor: from an event to the request that raised it. The distributor subscribes once
// to each type name and finds the callbacks and sinks in the request's tracking, so a request adds
// nothing to the event manager that would have to be taken back.

#include <utility>

#include "cmddistributor/RequestTable.hpp"
#include "cmddistributor/SinkOutput.hpp"
#include "foundation/core/util/ScopeGuard.hpp"
#include "foundation/msg_svc/eventmgr/ShutdownEvent.hpp"
#include "kxutil/cmddistributor/DefaultDistributor.hpp"
#include "kxutil/cmddistributor/IIPStateEvents.hpp"
#include "kxutil/core/RequestIdAdapter.hpp"
#include "kxutil/events/EventMgr.hpp"

namespace cmddistributor {
namespace {

using foundation::core::util::scope_guard;
using foundation::msg_svc::eventmgr::BaseEvent;
using foundation::msg_svc::eventmgr::EventMgr;
using foundation::msg_svc::eventmgr::ShutdownEvent;
using kxutil::io::StructuredOutputEvent;
using kxutil::io::TextBaseEvent;

/// The manager whose event this thread is handling for some distributor.
thread_local const EventMgr* deliveringManager = nullptr;

bool isFinal(const BaseEvent& event) {
    return event.isKindOf(detail::LastIIPEvent::Traits::getTypeName()) ||
           event.isKindOf(IIPDiscardedEvent::Traits::getTypeName());
}

/// Gives `event` to the request's callback for `typeName`, or else to its sinks.
void deliver(const CmdDistributor::RequestTracking& tracking, const std::u16string& typeName,
             const BaseEvent& event) {
    const auto& callbacks = tracking.getEventCallbacks();
    if (const auto own = callbacks.find(typeName); own != callbacks.end()) {
        own->second(event);
        return;
    }

    // Sinks in the run options are the request's own, or the request was refused.
    kxutil::io::KXSink& out = *tracking.getRequest()->getOutputSink();
    kxutil::io::KXSink& err = *tracking.getRequest()->getErrorSink();
    if (typeName == TextBaseEvent::Traits::getTypeName()) {
        detail::writeTextToSinks(dynamic_cast<const TextBaseEvent&>(event), out, err);
    } else if (RunOptions::getDefaultCallbackEventTypes().contains(typeName)) {
        if (const auto* const printable = dynamic_cast<const kxutil::io::PrintableEvent*>(&event)) {
            detail::printToSinks(*printable, out, err);
        }
    }
}

}  // namespace

/// A handler that calls `action(distributor, event)` for as long as the distributor lives.
template <class Action>
auto DefaultDistributor::makeHandler(Action action) {
    return [self = weakSelf(), action = std::move(action)](const auto& event) {
        if (const Ptr distributor = self.lock()) {
            const EventMgr* outer = std::exchange(deliveringManager, distributor->eventMgr_.get());
            const scope_guard restore([outer] { deliveringManager = outer; });
            action(*distributor, event);
        }
    };
}

/// A remote manager has one thread for its events. Until that returns, no last event can arrive.
bool DefaultDistributor::isDeliveringRemoteEvent() const {
    return !local_ && deliveringManager == eventMgr_.get();
}

void DefaultDistributor::flushEventMgr() {
    eventMgr_->flush();
}

/// Makes the subscriptions that the request needs and that are not there yet. One that fails is
/// tried again by the next request.
void DefaultDistributor::subscribeFor(const RequestTracking& tracking) {
    if (subscribed_ && tracking.getEventCallbacks().empty()) {
        return;
    }
    const std::lock_guard lock(subscriptionMutex_);
    if (!subscribed_) {
        subscribe();
        subscribed_ = true;
    }
    for (const auto& [typeName, callback] : tracking.getEventCallbacks()) {
        subscribeByName(typeName);
    }
}

void DefaultDistributor::subscribe() {
    subscribeByName(TextBaseEvent::Traits::getTypeName());
    for (const std::u16string& typeName : RunOptions::getDefaultCallbackEventTypes()) {
        subscribeByName(typeName);
    }

    const auto onFinalEvent = [this](TraceStatus reason) {
        return makeHandler([reason](DefaultDistributor& self, const IIPStateEvent& event) {
            self.dispatchFinalEvent(event, reason);
        });
    };
    const auto onStructuredOutput =
        makeHandler([](DefaultDistributor& self, const StructuredOutputEvent& event) {
            self.dispatchOutput(event.getId(), [&](const RequestTracking& tracking) {
                tracking.executeStructuredOutputCallback(event);
            });
        });
    const auto onShutdown = makeHandler(
        [](DefaultDistributor& self, const ShutdownEvent& /*event*/) { self.dropAllRequests(); });

    std::vector<ScopedConnection> made;
    made.emplace_back(
        eventMgr_->subscribe<detail::LastIIPEvent>(onFinalEvent(TraceStatus::completedEvent)));
    made.emplace_back(
        eventMgr_->subscribe<IIPDiscardedEvent>(onFinalEvent(TraceStatus::discardedEvent)));
    made.emplace_back(eventMgr_->subscribe<ShutdownEvent>(onShutdown));
    made.emplace_back(eventMgr_->subscribe<StructuredOutputEvent>(onStructuredOutput));
    made.emplace_back(
        kxutil::eventmgr::createLocalEventMgr()->subscribe<ShutdownEvent>(onShutdown));
    connections_ = std::move(made);
}

void DefaultDistributor::subscribeByName(const std::u16string& typeName) {
    if (connectionsByTypeName_.contains(typeName)) {
        return;
    }
    const auto handler = makeHandler([typeName](DefaultDistributor& self, const BaseEvent& event) {
        self.dispatchEventToRequest(typeName, event);
    });
    connectionsByTypeName_.emplace(typeName, eventMgr_->subscribe({typeName}, handler));
}

/// Throws `std::bad_cast` for an event that names no request.
void DefaultDistributor::dispatchEventToRequest(const std::u16string& typeName,
                                                const BaseEvent& event) {
    if (const auto* const stamped = dynamic_cast<const RequestIdAdapter*>(&event)) {
        dispatchOutput(stamped->getRequestId(), [&](const RequestTracking& tracking) {
            deliver(tracking, typeName, event);
        });
    } else if (!isFinal(event)) {
        const IDType& id = dynamic_cast<const IIPStateEvent&>(event).getIdOfChangedIIP();
        if (const SharedTracking tracking = requests_->findInFlight(id)) {
            deliver(*tracking, typeName, event);
        }
    }
}

/// The callbacks for a request's final event are called from here, so that they run before it ends
/// the request, in whichever order the subscriptions were made.
void DefaultDistributor::dispatchFinalEvent(const IIPStateEvent& event, TraceStatus reason) {
    const IDType& id = event.getIdOfChangedIIP();
    if (const SharedTracking tracking = requests_->findInFlight(id)) {
        for (const auto& [typeName, callback] : tracking->getEventCallbacks()) {
            try {
                if (event.isKindOf(typeName)) {
                    callback(event);
                }
            } catch (...) {
                EventMgr::processExceptionFromEventHandler(EventMgr::GetStackTrace());
            }
        }
    }
    eventMgrFlushed(id, reason);
}

/// Calls `write(tracking)`, and keeps a failure from ending the request meanwhile.
template <class Writer>
void DefaultDistributor::dispatchOutput(const IDType& id, Writer write) {
    const SharedTracking tracking = requests_->find(id);
    if (tracking == nullptr || !tracking->beginOutput()) {
        return;
    }
    const auto finish = [&] {
        if (tracking->endOutput()) {
            eventMgrFlushed(id, TraceStatus::discardedEvent);
        }
    };
    const scope_guard written(std::cref(finish));
    write(*tracking);
}

}  // namespace cmddistributor
