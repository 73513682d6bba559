#pragma once

#include <iosfwd>
#include <string>

#include "foundation/Export.hpp"
#include "foundation/msg_svc/eventmgr/BaseEvent.hpp"

namespace kxutil::prompt {

/// Tells whether an execution instance is idle. Immutable.
class KXUTIL_EXPORT IdleEvent : public foundation::msg_svc::eventmgr::BaseEvent,
                                public foundation::msg_svc::eventmgr::LatchingEvent {
public:
    using Traits = EventTraits<IdleEvent, BaseEvent, "kxutil::prompt::IdleEvent">;

    IdleEvent(bool idle, std::string groupName);

    bool isIdle() const { return idle_; }

    /// The group to which the report belongs; may be empty.
    const std::string& getGroupName() const { return groupName_; }

    bool operator==(const IdleEvent& other) const;
    IdleEvent* clone() const override;
    std::ostream& fillStream(std::ostream& out) const override;

protected:
    IdleEvent();
    IdleEvent(const TypeInformationPtr& typeInformation, bool idle, std::string groupName);
    IdleEvent(const IdleEvent&) = default;

    /// For a derived event that is being read from an archive.
    void setIdle(bool idle) { idle_ = idle; }

private:
    KXUTIL_ARCHIVE_FORM()

    bool idle_;
    std::string groupName_;
};

}  // namespace kxutil::prompt

KXUTIL_ARCHIVE_VERSION(kxutil::prompt::IdleEvent, 1)
KXUTIL_ARCHIVE_KEY(kxutil::prompt::IdleEvent)
