#pragma once

#include "foundation/Export.hpp"
#include "foundation/msg_svc/eventmgr/ShutdownEvent.hpp"

namespace kxutil::eventmgr {

/// An execution instance is going away. See `setActiveEventMgr` for when it is published.
/// Immutable.
class KXUTIL_EXPORT QVMShutdownEvent : public foundation::msg_svc::eventmgr::ShutdownEvent {
public:
    using Traits =
        EventTraits<QVMShutdownEvent, ShutdownEvent, "kxutil::eventmgr::QVMShutdownEvent">;

    QVMShutdownEvent();

    BaseEvent* clone() const override;

protected:
    explicit QVMShutdownEvent(const TypeInformationPtr& typeInformation);
    QVMShutdownEvent(const QVMShutdownEvent&) = default;

private:
    KXUTIL_ARCHIVE_FORM()
};

}  // namespace kxutil::eventmgr

KXUTIL_ARCHIVE_VERSION(kxutil::eventmgr::QVMShutdownEvent, 1)
KXUTIL_ARCHIVE_KEY(kxutil::eventmgr::QVMShutdownEvent)
