#pragma once

#include "foundation/Export.hpp"
#include "foundation/msg_svc/eventmgr/BaseEvent.hpp"

namespace kxutil::qvmshutdown {

/// For a host to announce that it is about to shut an execution instance down. It never leaves
/// its process. Immutable.
class KXUTIL_EXPORT PreShutdownEvent : public foundation::msg_svc::eventmgr::BaseEvent,
                                       public foundation::msg_svc::eventmgr::NoUserEventTags {
public:
    using Traits =
        EventTraits<PreShutdownEvent, BaseEvent, "kxutil::qvmshutdown::PreShutdownEvent">;

    PreShutdownEvent();

    BaseEvent* clone() const override;
    bool canBeSerialized() const override { return false; }

protected:
    explicit PreShutdownEvent(const TypeInformationPtr& typeInformation);
    PreShutdownEvent(const PreShutdownEvent&) = default;
};

}  // namespace kxutil::qvmshutdown
