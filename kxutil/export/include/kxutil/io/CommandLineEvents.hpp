#pragma once

/// What an interpreter tells the program that shows its command line. The library only defines
/// these events. They do not change once published, so any thread may read them.

#include <string>

#include "foundation/Export.hpp"
#include "foundation/msg_svc/eventmgr/BaseEvent.hpp"
#include "foundation/serialization/ArchiveForm.hpp"
#include "kxutil/events/InputRequester.hpp"

namespace kxutil::io {

/// Clear the command window.
class KXUTIL_EXPORT CLCEvent : public foundation::msg_svc::eventmgr::BaseEvent {
public:
    using Traits = EventTraits<CLCEvent, BaseEvent, "services::io::CLCEvent">;

    CLCEvent();

    BaseEvent* clone() const override;

protected:
    CLCEvent(const CLCEvent&) = default;

private:
    KXUTIL_ARCHIVE_FORM()
};

/// Send the cursor home.
class KXUTIL_EXPORT HomeEvent : public foundation::msg_svc::eventmgr::BaseEvent {
public:
    using Traits = EventTraits<HomeEvent, BaseEvent, "services::io::HomeEvent">;

    HomeEvent();

    BaseEvent* clone() const override;

protected:
    HomeEvent(const HomeEvent&) = default;

private:
    KXUTIL_ARCHIVE_FORM()
};

/// Nothing caught an interrupt. Whatever `canBeSerialized` says, the event has no archive form, so
/// it reaches no other process.
class KXUTIL_EXPORT UncaughtInterruptEvent : public foundation::msg_svc::eventmgr::BaseEvent,
                                             public foundation::msg_svc::eventmgr::NoUserEventTags {
public:
    using Traits =
        EventTraits<UncaughtInterruptEvent, BaseEvent, "kxutil::io::UncaughtInterruptEvent">;

    UncaughtInterruptEvent();

    BaseEvent* clone() const override;
    bool canBeSerialized() const override { return true; }
};

/// Characters that were left over at a prompt. They and the prompt play no part in comparisons.
class KXUTIL_EXPORT RemainingCharsEvent : public foundation::msg_svc::eventmgr::BaseEvent,
                                          public foundation::msg_svc::eventmgr::NoUserEventTags {
public:
    using Traits = EventTraits<RemainingCharsEvent, BaseEvent, "kxutil::io::RemainingCharsEvent">;

    RemainingCharsEvent(std::u16string remainingChars, prompt::InputRequester promptKind);

    RemainingCharsEvent* clone() const override;

    std::u16string getRemainingChars() const { return str_; }
    prompt::InputRequester getPromptKind() const { return pkind_; }

private:
    RemainingCharsEvent();

    KXUTIL_ARCHIVE_FORM()

    std::u16string str_;
    prompt::InputRequester pkind_;
};

}  // namespace kxutil::io

KXUTIL_ARCHIVE_VERSION(kxutil::io::CLCEvent, 1)
KXUTIL_ARCHIVE_KEY(kxutil::io::CLCEvent)
KXUTIL_ARCHIVE_VERSION(kxutil::io::HomeEvent, 1)
KXUTIL_ARCHIVE_KEY(kxutil::io::HomeEvent)
KXUTIL_ARCHIVE_VERSION(kxutil::io::RemainingCharsEvent, 1)
KXUTIL_ARCHIVE_KEY(kxutil::io::RemainingCharsEvent)
