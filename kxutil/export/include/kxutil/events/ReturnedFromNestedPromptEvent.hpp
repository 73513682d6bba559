#pragma once

#include "foundation/Export.hpp"
#include "foundation/msg_svc/eventmgr/BaseEvent.hpp"

namespace kxutil::utils {

/// The interpreter has left a prompt that it showed within another. It has no archive form, so it
/// reaches no other process. Immutable.
class KXUTIL_EXPORT ReturnedFromNestedPromptEvent
    : public foundation::msg_svc::eventmgr::BaseEvent {
public:
    using Traits = EventTraits<ReturnedFromNestedPromptEvent, BaseEvent,
                               "kxutil::utils::ReturnedFromNestedPromptEvent">;

    ReturnedFromNestedPromptEvent();

    bool operator==(const ReturnedFromNestedPromptEvent&) const = default;
    ReturnedFromNestedPromptEvent* clone() const override;
};

}  // namespace kxutil::utils
