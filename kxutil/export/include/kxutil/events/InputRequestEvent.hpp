#pragma once

#include "foundation/Export.hpp"
#include "foundation/msg_svc/eventmgr/BaseEvent.hpp"
#include "kxutil/events/InputRequester.hpp"

namespace kxutil::utils {

/// The interpreter asks for input. Immutable.
class KXUTIL_EXPORT InputRequestEvent : public foundation::msg_svc::eventmgr::BaseEvent {
public:
    using Traits = EventTraits<InputRequestEvent, BaseEvent, "services::prompt::InputRequestEvent">;

    explicit InputRequestEvent(prompt::InputRequester requester);

    prompt::InputRequester getRequester() const { return requester_; }

    bool operator==(const InputRequestEvent& other) const;
    InputRequestEvent* clone() const override;

protected:
    InputRequestEvent();
    explicit InputRequestEvent(const TypeInformationPtr& typeInformation,
                               prompt::InputRequester requester = prompt::NO_PROMPT);
    InputRequestEvent(const InputRequestEvent&) = default;

private:
    KXUTIL_ARCHIVE_FORM()

    prompt::InputRequester requester_;
};

}  // namespace kxutil::utils

KXUTIL_ARCHIVE_VERSION(kxutil::utils::InputRequestEvent, 1)
KXUTIL_ARCHIVE_KEY(kxutil::utils::InputRequestEvent)
