#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "foundation/Export.hpp"
#include "foundation/msg_svc/eventmgr/BaseEvent.hpp"
#include "foundation/msg_svc/eventmgr/Connection.hpp"
#include "foundation/msg_svc/eventmgr/EmID.hpp"

namespace foundation::msg_svc::eventmgr {

/// What a publisher says of its event. Both kinds are delivered alike.
enum class PublishMode : std::uint32_t {
    Ordinary = 0,
    Notification = 1,  ///< a copy of something, or a change of state, for whoever cares
};

/// Tells, cheaply and at any time, whether anybody would receive an event of one class.
class KXUTIL_EXPORT WatchToken {
public:
    virtual ~WatchToken() = default;

    /// The subscriptions to the class and to the classes above it, also those of other processes.
    virtual std::size_t getSubscriptionCount() const noexcept = 0;
    bool hasSubscriptions() const noexcept { return getSubscriptionCount() > 0; }
};

/// Hands published events to their subscribers. Any thread may call anything, and a handler may
/// publish, subscribe, unsubscribe, flush, and submit a message and wait for its reply.
///
/// A local manager calls its handlers on the publishing thread, in the order of subscription and
/// outside its own locks, so one handler may run on several threads at once. A remote manager calls
/// them on a thread of its own, in the order of publication.
///
/// A slow handler in another process holds the publisher back until it catches up or its process
/// dies, so publish under no lock that a message's delivery takes. Deliveries and continuations on
/// service threads are never held back.
class KXUTIL_EXPORT EventMgr {
public:
    using Handler = std::function<void(const BaseEvent&)>;
    using StackTrace = std::vector<const void*>;

    EventMgr(const EventMgr&) = delete;
    EventMgr& operator=(const EventMgr&) = delete;
    virtual ~EventMgr() = default;

    virtual EmID getEmID() const noexcept = 0;

    /// The manager's 32-bit identifier, which its users pass as the option of their submits.
    std::uint32_t getStreamID() const noexcept {
        return static_cast<std::uint32_t>(getEmID().value());
    }

    /// An event that cannot be archived is logged, and reaches no other process. Throws
    /// `std::invalid_argument` for a null event.
    virtual void publish(const EventPtr& event, PublishMode mode = PublishMode::Ordinary) = 0;

    /// Returns once the events published so far have reached this manager's handlers, or its peer
    /// is lost. Called by one of those handlers, it returns at once.
    virtual void flush() = 0;

    /// Calls `handler(const T&)`, or `handler()`, for each event of the class `T` or of one derived
    /// from it, beginning with the last latching one.
    template <EventClass T, class Function>
    [[nodiscard]] std::unique_ptr<Connection> subscribe(Function handler) {
        return subscribe<T>({T::Traits::getTypeName()}, std::move(handler));
    }

    /// The same for the events that have one of `tags` among their type names or user tags, once
    /// for each event. One that is not a `T` is reported as a `std::bad_cast` of the handler.
    template <EventClass T = BaseEvent, class Function>
    [[nodiscard]] std::unique_ptr<Connection> subscribe(std::vector<std::u16string> tags,
                                                        Function handler) {
        Handler typed = [handler = std::move(handler)](const BaseEvent& event) mutable {
            if (!event.isKindOf(T::Traits::getTypeName())) {
                throw std::bad_cast();
            }
            if constexpr (std::is_invocable_v<Function&, const T&>) {
                handler(static_cast<const T&>(event));
            } else {
                handler();
            }
        };
        return subscribeToTags(std::move(tags), std::move(typed), GetStackTrace());
    }

    /// The token may outlive the manager. That of a remote manager sees its own subscribers only.
    template <EventClass T>
    std::unique_ptr<WatchToken> watchSubscriptions() {
        return watchTags(T::Traits::getStaticTags());
    }

    /// Where the calling thread is.
    static StackTrace GetStackTrace();

    /// Logs the exception being handled as an error, with where its handler was subscribed. Every
    /// exception that leaves a handler ends here, and the other handlers still run.
    static void processExceptionFromEventHandler(const StackTrace& subscribedAt) noexcept;

protected:
    EventMgr() = default;

private:
    virtual std::unique_ptr<Connection> subscribeToTags(std::vector<std::u16string> tags,
                                                        Handler handler, StackTrace trace) = 0;
    virtual std::unique_ptr<WatchToken> watchTags(Tags tags) = 0;
};

/// This process's manager `id`. All that are made with one id share their subscribers and their
/// latched events; those with different ids share nothing.
KXUTIL_EXPORT boost::shared_ptr<EventMgr> createLocalEventMgr(EmID id);

/// A window on the local manager `farID` of the exchange `exchangeName`; for the own exchange, that
/// manager itself. `nearID` is only what the window's `getEmID` answers.
///
/// Only the events that are subscribed to cross over, and a subscription is in force before any
/// message submitted after it is delivered. `publish` returns when the far manager has published.
/// When the peer is lost the handlers get a `ShutdownEvent`. Subscriptions outlast that, and may be
/// made before the peer exists: they take effect when this process next reaches it.
///
/// Throws `std::invalid_argument` for a name that `Address` refuses.
KXUTIL_EXPORT boost::shared_ptr<EventMgr> createRemoteEventMgr(const std::string& exchangeName,
                                                               EmID farID, EmID nearID);

}  // namespace foundation::msg_svc::eventmgr
