#pragma once

#include <iosfwd>
#include <string>

#include "foundation/Export.hpp"
#include "kxutil/events/IdleEvent.hpp"
#include "kxutil/events/InputRequester.hpp"

namespace kxutil::prompt {

/// Tells which prompt the interpreter shows. It is idle at all but `NO_PROMPT` and `BANG_PROMPT`.
/// Immutable.
///
/// An event of a group has the user tag `mangleEvent(type name, group name)`, so that one group
/// can be subscribed to alone. The group name itself does not travel in an archive.
class KXUTIL_EXPORT PromptEvent : public IdleEvent {
public:
    using Traits = EventTraits<PromptEvent, IdleEvent, "kxutil::prompt::PromptEvent">;

    PromptEvent(InputRequester requester, const std::string& groupName);

    const InputRequester& getRequester() const { return requester_; }

    /// The group name takes part only through the user tag.
    bool operator==(const PromptEvent& other) const;
    PromptEvent* clone() const override;
    std::ostream& fillStream(std::ostream& out) const override;

protected:
    PromptEvent();
    PromptEvent(const TypeInformationPtr& typeInformation, InputRequester requester,
                std::string groupName);
    PromptEvent(const PromptEvent&) = default;

private:
    KXUTIL_ARCHIVE_FORM()

    InputRequester requester_;
};

}  // namespace kxutil::prompt

KXUTIL_ARCHIVE_VERSION(kxutil::prompt::PromptEvent, 1)
KXUTIL_ARCHIVE_KEY(kxutil::prompt::PromptEvent)
