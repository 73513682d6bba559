#pragma once

#include <iosfwd>

#include "foundation/Export.hpp"
#include "foundation/msg_svc/eventmgr/BaseEvent.hpp"

namespace kxutil::utils {

/// Tells whether the request queue may now run every request. Immutable.
class KXUTIL_EXPORT IqmPermissionsToRunChangedEvent
    : public foundation::msg_svc::eventmgr::BaseEvent,
      public foundation::msg_svc::eventmgr::LatchingEvent {
public:
    using Traits = EventTraits<IqmPermissionsToRunChangedEvent, BaseEvent,
                               "kxutil::utils::IqmPermissionsToRunChangedEvent">;

    explicit IqmPermissionsToRunChangedEvent(bool allowedToRunAll);

    bool isPermissionToRunAll() const { return allowedToRunAll_; }

    bool operator==(const IqmPermissionsToRunChangedEvent& other) const;
    IqmPermissionsToRunChangedEvent* clone() const override;
    std::ostream& fillStream(std::ostream& out) const override;

protected:
    IqmPermissionsToRunChangedEvent();
    IqmPermissionsToRunChangedEvent(const IqmPermissionsToRunChangedEvent&) = default;

private:
    KXUTIL_ARCHIVE_FORM()

    bool allowedToRunAll_;
};

}  // namespace kxutil::utils

KXUTIL_ARCHIVE_VERSION(kxutil::utils::IqmPermissionsToRunChangedEvent, 1)
KXUTIL_ARCHIVE_KEY(kxutil::utils::IqmPermissionsToRunChangedEvent)
