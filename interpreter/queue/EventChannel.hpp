#pragma once

#include <memory>
#include <tuple>

#include <boost/make_shared.hpp>

#include "foundation/msg_svc/eventmgr/EventMgr.hpp"
#include "kxutil/cmddistributor/DebugLoopEvent.hpp"
#include "kxutil/cmddistributor/IIPStateEvents.hpp"
#include "kxutil/io/PrintableErrorEvent.hpp"

namespace iqm {

/// A local event manager, as the place where the events of requests are published. An event that
/// nobody subscribes to is not even built. Any thread may call.
class EventChannel {
public:
    using EventMgrPtr = boost::shared_ptr<foundation::msg_svc::eventmgr::EventMgr>;

    /// It lasts as long as the process.
    static const EventChannel& of(foundation::msg_svc::eventmgr::EmID id);

    explicit EventChannel(foundation::msg_svc::eventmgr::EmID id);

    const EventMgrPtr& manager() const { return manager_; }

    template <class Event>
    bool hasSubscribers() const {
        return std::get<Watch<Event>>(watches_).token->hasSubscriptions();
    }

    template <class Event, class... Arguments>
    void publish(const Arguments&... arguments) const {
        if (hasSubscribers<Event>()) {
            manager_->publish(boost::make_shared<Event>(arguments...));
        }
    }

private:
    template <class Event>
    struct Watch {
        std::unique_ptr<foundation::msg_svc::eventmgr::WatchToken> token;

        void begin(const EventMgrPtr& manager) { token = manager->watchSubscriptions<Event>(); }
    };

    EventMgrPtr manager_;
    std::tuple<Watch<cmddistributor::IIPQueuedEvent>, Watch<cmddistributor::IIPStartedEvent>,
               Watch<cmddistributor::IIPSuspendedEvent>, Watch<cmddistributor::IIPResumedEvent>,
               Watch<cmddistributor::IIPCompletedEvent>, Watch<cmddistributor::IIPDiscardedEvent>,
               Watch<cmddistributor::detail::LastIIPEvent>, Watch<cmddistributor::DebugLoopEvent>,
               Watch<kxutil::io::PrintableErrorEvent>>
        watches_;
};

}  // namespace iqm
