#pragma once

/// The events with which an interpreter tells where a request stands in its queue. A caller asks
/// for them by type name, in its `RunOptions`. A request's events end with either
/// `IIPDiscardedEvent` or `detail::LastIIPEvent`, and its future waits for that end.
///
/// The events never change, so any thread may read them.

#include <iosfwd>
#include <string>
#include <vector>

#include "foundation/Export.hpp"
#include "foundation/msg_svc/eventmgr/BaseEvent.hpp"
#include "foundation/msg_svc/exchange/IDType.hpp"
#include "foundation/serialization/ArchiveForm.hpp"
#include "kxutil/core/WhenToDequeue.hpp"

namespace cmddistributor {

/// The type names of the events.
namespace IIPStateEventTypes {

KXUTIL_EXPORT std::u16string getDiscardedEventType();
KXUTIL_EXPORT std::u16string getQueuedEventType();
KXUTIL_EXPORT std::u16string getReactivatedEventType();
KXUTIL_EXPORT std::u16string getRequeuedEventType();
KXUTIL_EXPORT std::u16string getResumedEventType();
KXUTIL_EXPORT std::u16string getStartedEventType();
KXUTIL_EXPORT std::u16string getSuspendedEventType();
KXUTIL_EXPORT std::u16string getCompletedEventType();
KXUTIL_EXPORT std::u16string getLastEventType();
KXUTIL_EXPORT std::u16string getNamedQueuedEventType();

}  // namespace IIPStateEventTypes

/// The base of them all. It names the request.
class KXUTIL_EXPORT IIPStateEvent : public foundation::msg_svc::eventmgr::BaseEvent,
                                    public foundation::msg_svc::eventmgr::NoUserEventTags {
public:
    using Traits = EventTraits<IIPStateEvent, BaseEvent, "::cmddistributor::IIPStateEvent">;
    using IDType = foundation::msg_svc::exchange::IDType;

    const IDType& getIdOfChangedIIP() const { return idOfChangedIIP_; }

    std::ostream& fillStream(std::ostream& out) const override;

    /// Same class, same request. The fields of the derived classes take no part.
    bool operator==(const IIPStateEvent& other) const;

protected:
    IIPStateEvent();
    explicit IIPStateEvent(TypeInformationPtr typeInformation, const IDType& id = IDType::null());
    IIPStateEvent(const IIPStateEvent&) = default;

private:
    KXUTIL_ARCHIVE_FORM()

    IDType idOfChangedIIP_;
};

/// A state event that has nothing of its own but its type name.
template <std::u16string (*GetTypeName)(), class Base = IIPStateEvent>
class KXUTIL_EXPORT DefaultIIPStateEvent : public Base {
public:
    using Traits =
        foundation::msg_svc::eventmgr::EventTraitsNamedBy<DefaultIIPStateEvent, Base, GetTypeName>;
    using IDType = foundation::msg_svc::exchange::IDType;

    explicit DefaultIIPStateEvent(const IDType& id);

    foundation::msg_svc::eventmgr::BaseEvent* clone() const override;

protected:
    DefaultIIPStateEvent();
    explicit DefaultIIPStateEvent(foundation::msg_svc::eventmgr::TypeInformationPtr typeInformation,
                                  const IDType& id = IDType::null());
    DefaultIIPStateEvent(const DefaultIIPStateEvent&) = default;

private:
    KXUTIL_ARCHIVE_FORM()
};

using IIPDiscardedEvent = DefaultIIPStateEvent<&IIPStateEventTypes::getDiscardedEventType>;
using IIPQueuedEvent = DefaultIIPStateEvent<&IIPStateEventTypes::getQueuedEventType>;
using IIPReactivatedEvent = DefaultIIPStateEvent<&IIPStateEventTypes::getReactivatedEventType>;
using IIPRequeuedEvent = DefaultIIPStateEvent<&IIPStateEventTypes::getRequeuedEventType>;
using IIPResumedEvent = DefaultIIPStateEvent<&IIPStateEventTypes::getResumedEventType>;
using IIPStartedEvent = DefaultIIPStateEvent<&IIPStateEventTypes::getStartedEventType>;
using IIPSuspendedEvent = DefaultIIPStateEvent<&IIPStateEventTypes::getSuspendedEventType>;

extern template class DefaultIIPStateEvent<&IIPStateEventTypes::getDiscardedEventType>;
extern template class DefaultIIPStateEvent<&IIPStateEventTypes::getQueuedEventType>;
extern template class DefaultIIPStateEvent<&IIPStateEventTypes::getReactivatedEventType>;
extern template class DefaultIIPStateEvent<&IIPStateEventTypes::getRequeuedEventType>;
extern template class DefaultIIPStateEvent<&IIPStateEventTypes::getResumedEventType>;
extern template class DefaultIIPStateEvent<&IIPStateEventTypes::getStartedEventType>;
extern template class DefaultIIPStateEvent<&IIPStateEventTypes::getSuspendedEventType>;

/// The request has run to its end, well or badly.
class KXUTIL_EXPORT IIPCompletedEvent : public IIPStateEvent {
public:
    using Traits = EventTraitsNamedBy<IIPCompletedEvent, IIPStateEvent,
                                      &IIPStateEventTypes::getCompletedEventType>;
    using DequeueMode = kxutil::cmddistributor::WhenToDequeue::WhenToDequeue;

    IIPCompletedEvent(const IDType& id, DequeueMode dequeueingForMode);

    /// The point at which the interpreter took the request.
    DequeueMode getWhenCompleted() const { return dequeueingForMode_; }

    BaseEvent* clone() const override;
    std::ostream& fillStream(std::ostream& out) const override;

protected:
    IIPCompletedEvent();
    IIPCompletedEvent(TypeInformationPtr typeInformation, const IDType& id,
                      DequeueMode dequeueingForMode);
    IIPCompletedEvent(const IIPCompletedEvent&) = default;

private:
    KXUTIL_ARCHIVE_FORM()

    DequeueMode dequeueingForMode_;
};

namespace detail {

/// Follows all other events of a request that ran, its output included.
class KXUTIL_EXPORT LastIIPEvent : public IIPStateEvent {
public:
    using Traits =
        EventTraitsNamedBy<LastIIPEvent, IIPStateEvent, &IIPStateEventTypes::getLastEventType>;
    using DequeueMode = kxutil::cmddistributor::WhenToDequeue::WhenToDequeue;

    LastIIPEvent(const IDType& id, DequeueMode dequeueingForMode);

    DequeueMode getWhenCompleted() const { return dequeueingForMode_; }

    BaseEvent* clone() const override;

protected:
    LastIIPEvent();
    LastIIPEvent(const LastIIPEvent&) = default;

private:
    KXUTIL_ARCHIVE_FORM()

    DequeueMode dequeueingForMode_;
};

/// The request has been queued under some names. This event has no archive form.
class KXUTIL_EXPORT NamedIIPQueuedEvent : public IIPQueuedEvent {
public:
    using Traits = EventTraitsNamedBy<NamedIIPQueuedEvent, IIPQueuedEvent,
                                      &IIPStateEventTypes::getNamedQueuedEventType>;

    NamedIIPQueuedEvent(const IDType& id, std::vector<std::string> tags);

    const std::vector<std::string>& getTags() const { return tags_; }

    /// Unique to this object: a clone has another.
    IDType getEventCount() const { return eventCount_; }

    BaseEvent* clone() const override;
    std::ostream& fillStream(std::ostream& out) const override;

protected:
    NamedIIPQueuedEvent();
    NamedIIPQueuedEvent(const NamedIIPQueuedEvent& other);

private:
    std::vector<std::string> tags_;
    IDType eventCount_;
};

}  // namespace detail
}  // namespace cmddistributor

KXUTIL_ARCHIVE_VERSION(cmddistributor::IIPStateEvent, 1)
KXUTIL_ARCHIVE_KEY(cmddistributor::IIPStateEvent)
KXUTIL_ARCHIVE_VERSION(cmddistributor::IIPDiscardedEvent, 1)
KXUTIL_ARCHIVE_KEY(cmddistributor::IIPDiscardedEvent)
KXUTIL_ARCHIVE_VERSION(cmddistributor::IIPQueuedEvent, 1)
KXUTIL_ARCHIVE_KEY(cmddistributor::IIPQueuedEvent)
KXUTIL_ARCHIVE_VERSION(cmddistributor::IIPReactivatedEvent, 1)
KXUTIL_ARCHIVE_KEY(cmddistributor::IIPReactivatedEvent)
KXUTIL_ARCHIVE_VERSION(cmddistributor::IIPRequeuedEvent, 1)
KXUTIL_ARCHIVE_KEY(cmddistributor::IIPRequeuedEvent)
KXUTIL_ARCHIVE_VERSION(cmddistributor::IIPResumedEvent, 1)
KXUTIL_ARCHIVE_KEY(cmddistributor::IIPResumedEvent)
KXUTIL_ARCHIVE_VERSION(cmddistributor::IIPStartedEvent, 1)
KXUTIL_ARCHIVE_KEY(cmddistributor::IIPStartedEvent)
KXUTIL_ARCHIVE_VERSION(cmddistributor::IIPSuspendedEvent, 1)
KXUTIL_ARCHIVE_KEY(cmddistributor::IIPSuspendedEvent)
KXUTIL_ARCHIVE_VERSION(cmddistributor::IIPCompletedEvent, 1)
KXUTIL_ARCHIVE_KEY(cmddistributor::IIPCompletedEvent, "cmddistributor::BaseCompletedEventType")
KXUTIL_ARCHIVE_VERSION(cmddistributor::detail::LastIIPEvent, 1)
KXUTIL_ARCHIVE_KEY(cmddistributor::detail::LastIIPEvent)
