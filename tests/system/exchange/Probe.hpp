#pragma once

/// The messages and events that the tests and their peer program both know.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "foundation/msg_svc/eventmgr/EventMgr.hpp"
#include "foundation/msg_svc/exchange/ExchangeApi.hpp"

namespace probe {

using namespace foundation::msg_svc::eventmgr;
using namespace foundation::msg_svc::exchange;

/// The peer's manager on which probes publish.
inline constexpr EmID kManager{7};

/// A number and a text, whose archive form can be made to fail after both.
struct Cargo {
    enum class Flaw { None, Unwritable, Unreadable };

    std::int64_t number = 0;
    std::string text = {};
    Flaw flaw = Flaw::None;
};

enum class Action {
    Echo,
    EchoWithFlaw,  ///< the one whose value is the number
    TellSender,
    SayNothing,
    Throw,
    Drop,
    Hold,        ///< answers at `AnswerHeld`
    AnswerHeld,  ///< with this cargo
    Block,       ///< returns at `Unblock`
    Unblock,
    Count,        ///< answers how many `Count`s there were before; first sleeps `number` ms
    CallBack,     ///< has the sender echo the cargo, and waits for it
    Publish,      ///< one `Tick` with this cargo, within the delivery
    PublishFlaw,  ///< a `Tick` with the flaw whose value is the number
    Stream,       ///< on a thread: `Tick`s from 0 to `number` - 1; then answers
    TellStreamed,
    SetLevel,
    TellSubscriptions,  ///< to `Tick`
    AnswerAndShutDown,  ///< answers the held messages, then publishes a `ShutdownEvent`
    Linger,             ///< sleeps `number` ms, counted by `lingers`
    Burst,  ///< `kBurstSize` `Linger`s of `number` ms on each road to the sender, a round trip
            ///< after them, and an end of the process at once
};

/// The `Linger`s that `Burst` sends on each road: `noqueue`, `unordered` and `kService`.
inline constexpr std::int64_t kBurstSize = 3;

/// A named service, whose actor the receiving process registers.
inline constexpr const char* kService = "Probes";

class Probe final : public Message {
public:
    explicit Probe(Action action = Action::Echo, Cargo cargo = {})
        : action_(action), cargo_(std::move(cargo)) {}

    ReplyPtr deliver(const Routing& routing) const override;

private:
    KXUTIL_ARCHIVE_FORM()

    Action action_;
    Cargo cargo_;
};

/// The actor of `kService`. A probe for it does what it does on a queue, after `before`, if that is
/// set.
struct Desk {
    std::function<void()> before;
};

class ServiceProbe final : public ActorMessage<ServiceProbe, Desk> {
public:
    explicit ServiceProbe(Probe probe = Probe()) : probe_(std::move(probe)) {}

    ReplyPtr deliverToActor(const boost::shared_ptr<Desk>& desk,
                            const Routing& routing) const override {
        if (desk->before) {
            desk->before();
        }
        return probe_.deliver(routing);
    }

private:
    KXUTIL_ARCHIVE_FORM()

    Probe probe_;
};

class Answer final : public Reply {
public:
    explicit Answer(Cargo carried = {}) : cargo(std::move(carried)) {}

    Cargo cargo;

private:
    KXUTIL_ARCHIVE_FORM()
};

class Tick : public BaseEvent {
public:
    using Traits = EventTraits<Tick, BaseEvent, "probe::Tick">;

    explicit Tick(Cargo carried = {})
        : BaseEvent(makeTypeInformation<Tick>()), cargo(std::move(carried)) {}
    BaseEvent* clone() const override { return new Tick(*this); }

    Cargo cargo;

private:
    KXUTIL_ARCHIVE_FORM()
};

class Level final : public BaseEvent, public LatchingEvent {
public:
    using Traits = EventTraits<Level, BaseEvent, "probe::Level">;

    explicit Level(std::int64_t level = 0)
        : BaseEvent(makeTypeInformation<Level>()), value(level) {}
    BaseEvent* clone() const override { return new Level(*this); }

    std::int64_t value;

private:
    KXUTIL_ARCHIVE_FORM()
};

boost::future<ReplyPtr> send(const Address& address, Action action, Cargo cargo = {});

/// Waits for an `Answer`.
Cargo cargoOf(boost::future<ReplyPtr> future);

/// How many `Linger`s this process has begun to deliver, and how many of those have returned.
struct Lingers {
    std::int64_t begun = 0;
    std::int64_t ended = 0;
};
Lingers lingers();

}  // namespace probe

KXUTIL_ARCHIVE_KEY(probe::Probe)
KXUTIL_ARCHIVE_KEY(probe::ServiceProbe)
KXUTIL_ARCHIVE_KEY(probe::Answer)
KXUTIL_ARCHIVE_KEY(probe::Tick)
KXUTIL_ARCHIVE_KEY(probe::Level)
