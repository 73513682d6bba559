#pragma once

#include "foundation/Export.hpp"
#include "foundation/msg_svc/eventmgr/BaseEvent.hpp"
#include "foundation/serialization/ArchiveForm.hpp"

namespace foundation::msg_svc::eventmgr {

/// Expect no more events. The session's manager delivers one when the process exits, and a remote
/// manager when it has lost its peer, after the messages pending for that peer have failed.
class KXUTIL_EXPORT ShutdownEvent : public BaseEvent {
public:
    using Traits =
        EventTraits<ShutdownEvent, BaseEvent, "foundation::msg_svc::eventmgr::ShutdownEvent">;

    ShutdownEvent();

    BaseEvent* clone() const override;

protected:
    explicit ShutdownEvent(const TypeInformationPtr& typeInformation);

private:
    KXUTIL_ARCHIVE_FORM()
};

}  // namespace foundation::msg_svc::eventmgr

KXUTIL_ARCHIVE_VERSION(foundation::msg_svc::eventmgr::ShutdownEvent, 1)
KXUTIL_ARCHIVE_KEY(foundation::msg_svc::eventmgr::ShutdownEvent)
