#pragma once

#include <cstdint>
#include <string>

#include "foundation/Export.hpp"
#include "foundation/msg_svc/exchange/IDType.hpp"
#include "kxutil/events/InputRequestEvent.hpp"

namespace kxutil::utils {

/// The prompt changes for the length of a scope, or is restored at the end of it. Immutable.
class KXUTIL_EXPORT ScopedInputRequestEvent : public InputRequestEvent {
public:
    using Traits = EventTraits<ScopedInputRequestEvent, InputRequestEvent,
                               "kxutil::utils::ScopedInputRequestEvent">;
    using IDType = foundation::msg_svc::exchange::IDType;

    enum Mode : std::int32_t { CHANGE = 0, RESTORE = 1 };

    /// The enumerator's own name, or nothing for a value that has none.
    static std::string convertModeString(Mode mode);

    ScopedInputRequestEvent(Mode mode, IDType scopeId, prompt::InputRequester requester);

    Mode getMode() const { return mode_; }
    IDType getScopeID() const { return scopeId_; }

    /// The scope id takes no part.
    bool operator==(const ScopedInputRequestEvent& other) const;
    ScopedInputRequestEvent* clone() const override;

protected:
    ScopedInputRequestEvent();
    ScopedInputRequestEvent(const TypeInformationPtr& typeInformation, Mode mode, IDType scopeId,
                            prompt::InputRequester requester);
    ScopedInputRequestEvent(const ScopedInputRequestEvent&) = default;

private:
    KXUTIL_ARCHIVE_FORM()

    Mode mode_;
    IDType scopeId_;
};

}  // namespace kxutil::utils

KXUTIL_ARCHIVE_VERSION(kxutil::utils::ScopedInputRequestEvent, 1)
KXUTIL_ARCHIVE_KEY(kxutil::utils::ScopedInputRequestEvent)
