#pragma once

/// A small family of events: `Prompt` is an `Idle`, which latches, and that is an abstract
/// `Status`.

#include <string>
#include <vector>

#include "foundation/msg_svc/eventmgr/BaseEvent.hpp"

namespace family {

using namespace foundation::msg_svc::eventmgr;

class Status : public BaseEvent {
public:
    using Traits = EventTraits<Status, BaseEvent, "Status">;

    bool operator==(const Status& other) const { return value == other.value; }

    int value;

protected:
    Status(const TypeInformationPtr& type, int number) : BaseEvent(type), value(number) {}
};

class Idle : public Status, public LatchingEvent {
public:
    using Traits = EventTraits<Idle, Status, "Idle">;

    explicit Idle(int number, const TypeInformationPtr& type = makeTypeInformation<Idle>())
        : Status(type, number) {}
    BaseEvent* clone() const override { return new Idle(*this); }
};

inline std::u16string promptName() {
    return u"Prompt";
}

class Prompt final : public Idle {
public:
    using Traits = EventTraitsNamedBy<Prompt, Idle, &promptName>;

    explicit Prompt(int number, const std::vector<std::u16string>& tags = {})
        : Idle(number, makeTypeInformation<Prompt>()->addUserTags(tags.begin(), tags.end())) {}
    BaseEvent* clone() const override { return new Prompt(*this); }
};

class Busy final : public Status, public NoUserEventTags {
public:
    using Traits = EventTraits<Busy, Status, "Busy">;

    explicit Busy(int number) : Status(makeTypeInformation<Busy>(), number) {}
    BaseEvent* clone() const override { return new Busy(*this); }
};

}  // namespace family
