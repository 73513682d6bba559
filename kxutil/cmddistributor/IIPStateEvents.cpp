#include "kxutil/cmddistributor/IIPStateEvents.hpp"

#include <ostream>
#include <typeinfo>
#include <utility>

#include "foundation/serialization/DefineArchiveForm.hpp"

namespace cmddistributor {

using namespace foundation::serialization;
using foundation::msg_svc::eventmgr::BaseEvent;
using kxutil::cmddistributor::WhenToDequeue::DEQUEUE_UNKNOWN;
namespace eventmgr = foundation::msg_svc::eventmgr;

namespace IIPStateEventTypes {

std::u16string getDiscardedEventType() {
    return u"iipDiscarded";
}
std::u16string getQueuedEventType() {
    return u"iipQueued";
}
std::u16string getReactivatedEventType() {
    return u"iipReactivated";
}
std::u16string getRequeuedEventType() {
    return u"iipRequeued";
}
std::u16string getResumedEventType() {
    return u"iipResumed";
}
std::u16string getStartedEventType() {
    return u"iipStarted";
}
std::u16string getSuspendedEventType() {
    return u"iipSuspended";
}
std::u16string getCompletedEventType() {
    return u"iipCompleted";
}
std::u16string getLastEventType() {
    return u"iipLastEvent";
}
std::u16string getNamedQueuedEventType() {
    return u"namediipQueuedEvent";
}

}  // namespace IIPStateEventTypes

IIPStateEvent::IIPStateEvent() : IIPStateEvent(makeTypeInformation<IIPStateEvent>()) {}

IIPStateEvent::IIPStateEvent(TypeInformationPtr typeInformation, const IDType& id)
    : BaseEvent(std::move(typeInformation)), idOfChangedIIP_(id) {}

std::ostream& IIPStateEvent::fillStream(std::ostream& out) const {
    return BaseEvent::fillStream(out) << "IIP_ID " << idOfChangedIIP_ << std::endl;
}

bool IIPStateEvent::operator==(const IIPStateEvent& other) const {
    return typeid(*this) == typeid(other) && idOfChangedIIP_ == other.idOfChangedIIP_ &&
           BaseEvent::operator==(other);
}

template <class Archive>
void IIPStateEvent::serializeFields(Archive& archive, unsigned version) {
    field(archive, "BaseEvent", base_object<BaseEvent>(*this));
    if (version >= 1) {
        field(archive, "IIP", idOfChangedIIP_);
    }
}
KXUTIL_DEFINE_ARCHIVE_FORM(IIPStateEvent)

template <std::u16string (*GetTypeName)(), class Base>
DefaultIIPStateEvent<GetTypeName, Base>::DefaultIIPStateEvent()
    : DefaultIIPStateEvent(IDType::null()) {}

template <std::u16string (*GetTypeName)(), class Base>
DefaultIIPStateEvent<GetTypeName, Base>::DefaultIIPStateEvent(const IDType& id)
    : Base(eventmgr::makeTypeInformation<DefaultIIPStateEvent>(), id) {}

template <std::u16string (*GetTypeName)(), class Base>
DefaultIIPStateEvent<GetTypeName, Base>::DefaultIIPStateEvent(
    eventmgr::TypeInformationPtr typeInformation, const IDType& id)
    : Base(std::move(typeInformation), id) {}

template <std::u16string (*GetTypeName)(), class Base>
BaseEvent* DefaultIIPStateEvent<GetTypeName, Base>::clone() const {
    return new DefaultIIPStateEvent(*this);
}

// KXUTIL_DEFINE_ARCHIVE_FORM, for a template.
#define KXUTIL_DEFINE_DEFAULT_EVENT_FORM(Archive, ...)                                            \
    template <std::u16string (*GetTypeName)(), class Base>                                        \
    void DefaultIIPStateEvent<GetTypeName, Base>::serializeExplicit(Archive& archive, unsigned) { \
        field(archive, "IIPEvent", base_object<Base>(*this));                                     \
    }
KXUTIL_FOR_EACH_ARCHIVE(KXUTIL_DEFINE_DEFAULT_EVENT_FORM, )
#undef KXUTIL_DEFINE_DEFAULT_EVENT_FORM

template class DefaultIIPStateEvent<&IIPStateEventTypes::getDiscardedEventType>;
template class DefaultIIPStateEvent<&IIPStateEventTypes::getQueuedEventType>;
template class DefaultIIPStateEvent<&IIPStateEventTypes::getReactivatedEventType>;
template class DefaultIIPStateEvent<&IIPStateEventTypes::getRequeuedEventType>;
template class DefaultIIPStateEvent<&IIPStateEventTypes::getResumedEventType>;
template class DefaultIIPStateEvent<&IIPStateEventTypes::getStartedEventType>;
template class DefaultIIPStateEvent<&IIPStateEventTypes::getSuspendedEventType>;

IIPCompletedEvent::IIPCompletedEvent() : IIPCompletedEvent(IDType::null(), DEQUEUE_UNKNOWN) {}

IIPCompletedEvent::IIPCompletedEvent(const IDType& id, DequeueMode dequeueingForMode)
    : IIPCompletedEvent(makeTypeInformation<IIPCompletedEvent>(), id, dequeueingForMode) {}

IIPCompletedEvent::IIPCompletedEvent(TypeInformationPtr typeInformation, const IDType& id,
                                     DequeueMode dequeueingForMode)
    : IIPStateEvent(std::move(typeInformation), id), dequeueingForMode_(dequeueingForMode) {}

BaseEvent* IIPCompletedEvent::clone() const {
    return new IIPCompletedEvent(*this);
}

std::ostream& IIPCompletedEvent::fillStream(std::ostream& out) const {
    return IIPStateEvent::fillStream(out)
           << " dequeueingForMode " << dequeueingForMode_ << std::endl;
}

template <class Archive>
void IIPCompletedEvent::serializeFields(Archive& archive, unsigned /*version*/) {
    field(archive, "IIPCompletedEvent", base_object<IIPStateEvent>(*this));
    field(archive, "dequeueingForMode", dequeueingForMode_);
}
KXUTIL_DEFINE_ARCHIVE_FORM(IIPCompletedEvent)

namespace detail {

LastIIPEvent::LastIIPEvent() : LastIIPEvent(IDType::null(), DEQUEUE_UNKNOWN) {}

LastIIPEvent::LastIIPEvent(const IDType& id, DequeueMode dequeueingForMode)
    : IIPStateEvent(makeTypeInformation<LastIIPEvent>(), id),
      dequeueingForMode_(dequeueingForMode) {}

BaseEvent* LastIIPEvent::clone() const {
    return new LastIIPEvent(*this);
}

template <class Archive>
void LastIIPEvent::serializeFields(Archive& archive, unsigned version) {
    if (version == 1) {
        field(archive, "LastIIPEvent", base_object<IIPStateEvent>(*this));
        field(archive, "dequeueingForMode", dequeueingForMode_);
    }
}
KXUTIL_DEFINE_ARCHIVE_FORM(LastIIPEvent)

NamedIIPQueuedEvent::NamedIIPQueuedEvent() : NamedIIPQueuedEvent(IDType::null(), {}) {}

NamedIIPQueuedEvent::NamedIIPQueuedEvent(const IDType& id, std::vector<std::string> tags)
    : IIPQueuedEvent(makeTypeInformation<NamedIIPQueuedEvent>(), id), tags_(std::move(tags)) {}

NamedIIPQueuedEvent::NamedIIPQueuedEvent(const NamedIIPQueuedEvent& other)
    : IIPQueuedEvent(other), tags_(other.tags_) {}

BaseEvent* NamedIIPQueuedEvent::clone() const {
    return new NamedIIPQueuedEvent(*this);
}

std::ostream& NamedIIPQueuedEvent::fillStream(std::ostream& out) const {
    IIPQueuedEvent::fillStream(out) << " tags ";
    for (const std::string& tag : tags_) {
        out << tag << "  ";
    }
    return out << std::endl;
}

}  // namespace detail
}  // namespace cmddistributor

KXUTIL_REGISTER_ARCHIVE_CLASS(cmddistributor::IIPStateEvent)
KXUTIL_REGISTER_ARCHIVE_CLASS(cmddistributor::IIPDiscardedEvent)
KXUTIL_REGISTER_ARCHIVE_CLASS(cmddistributor::IIPQueuedEvent)
KXUTIL_REGISTER_ARCHIVE_CLASS(cmddistributor::IIPReactivatedEvent)
KXUTIL_REGISTER_ARCHIVE_CLASS(cmddistributor::IIPRequeuedEvent)
KXUTIL_REGISTER_ARCHIVE_CLASS(cmddistributor::IIPResumedEvent)
KXUTIL_REGISTER_ARCHIVE_CLASS(cmddistributor::IIPStartedEvent)
KXUTIL_REGISTER_ARCHIVE_CLASS(cmddistributor::IIPSuspendedEvent)
KXUTIL_REGISTER_ARCHIVE_CLASS(cmddistributor::IIPCompletedEvent)
KXUTIL_REGISTER_ARCHIVE_CLASS(cmddistributor::detail::LastIIPEvent)
