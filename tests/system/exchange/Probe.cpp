/*
 * Carries out, in the process that receives a probe, the action it names, and defines how probes,
 * answers and events are archived. A delivery ends in a returned reply, in an exception, or in a
 * null pointer, after which the reply may still come through a kept `Routing`. Deliveries may run
 * at the same time, so what they share sits in one process-wide `state`. On the asking side,
 * `send` submits a probe and `cargoOf` waits for its answer and unpacks it.
 */
#include "system/exchange/Probe.hpp"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "foundation/core/util/Immortal.hpp"
#include "foundation/msg_svc/eventmgr/ShutdownEvent.hpp"
#include "foundation/serialization/DefineArchiveForm.hpp"
#include "support/Waiting.hpp"

namespace probe {
namespace {

using foundation::serialization::base_object;
using foundation::serialization::field;
using foundation::serialization::isLoading;

struct State {
    std::mutex mutex;
    // Guarded by `mutex`, unlike the atomics and the latch. `AnswerHeld` or `AnswerAndShutDown`
    // empties it.
    std::vector<Routing> held;
    support::Latch unblocked;
    std::atomic<std::int64_t> counted = 0;
    std::atomic<std::int64_t> streamed = 0;
    std::atomic<std::int64_t> lingersBegun = 0;
    std::atomic<std::int64_t> lingersEnded = 0;
};

foundation::core::util::Immortal<State> state;

ReplyPtr answer(Cargo cargo) {
    return boost::make_shared<Answer>(std::move(cargo));
}

template <class Event, class... Arguments>
void publish(Arguments... arguments) {
    createLocalEventMgr(kManager)->publish(boost::make_shared<Event>(std::move(arguments)...));
}

void hold(const Routing& routing) {
    const std::lock_guard lock(state->mutex);
    state->held.push_back(routing);
}

void answerHeld(const Cargo& cargo) {
    const std::lock_guard lock(state->mutex);
    // The exchange leaves an empty list behind while the lock is held, so each held message is
    // answered once. A `Hold` delivered meanwhile waits for the lock and stays for the next call.
    for (const Routing& routing : std::exchange(state->held, {})) {
        routing.reply(answer(cargo));
    }
}

// Runs on a detached thread, which owns copies of both arguments, so the probe may be gone by
// then. A number of 3 publishes 0, 1 and 2, and zero or less goes straight to the reply.
void stream(const Cargo& cargo, const Routing& routing) {
    for (std::int64_t number = 0; number < cargo.number; ++number) {
        publish<Tick>(Cargo{number, cargo.text});
        // Counted after `publish` returns, so the count stands still while the publisher is held
        // back.
        ++state->streamed;
    }
    // Comes last, so whoever waits for it knows that all the `Tick`s were published.
    routing.reply(answer({}));
}

/// The target has read all of them before the process dies: the round trip follows them on the same
/// connection.
[[noreturn]] void burst(std::int64_t milliseconds, const std::string& target) {
    const auto linger = [&] { return Probe(Action::Linger, {milliseconds}); };
    const auto submit = [&](MessagePtr message, const std::string& queue) {
        ExchangeApi::instance()->submit(std::move(message), {target, queue}, 0);
    };
    // Three rounds on three roads make nine `Linger`s, none of them waited for.
    for (std::int64_t i = 0; i < kBurstSize; ++i) {
        submit(boost::make_shared<Probe>(linger()), Address::SpecializedQueues::noqueue());
        submit(boost::make_shared<Probe>(linger()), Address::SpecializedQueues::unordered());
        submit(boost::make_shared<ServiceProbe>(linger()), kService);
    }
    cargoOf(send({target, Address::SpecializedQueues::noqueue()}, Action::Echo));
    // Runs no destructors and no exit handlers, so nothing here can wait for the `Linger`s still
    // unanswered.
    std::_Exit(0);
}

template <class Archive>
void cargoFields(Archive& archive, Cargo& cargo) {
    field(archive, "number", cargo.number);
    field(archive, "text", cargo.text);
    field(archive, "flaw", cargo.flaw);
    // The check follows the fields, since a loader knows the flaw only once it has read it.
    // `Unwritable` throws while saving; `Unreadable` passes the writer and throws in the process
    // that loads it.
    if (cargo.flaw == (isLoading<Archive> ? Cargo::Flaw::Unreadable : Cargo::Flaw::Unwritable)) {
        throw std::runtime_error("a flaw");
    }
}

}  // namespace

ReplyPtr Probe::deliver(const Routing& routing) const {
    // Turns the number into a flaw, 1 into `Unwritable` and 2 into `Unreadable`. The probe can
    // then travel intact itself, and just the reply or event made from it fails.
    const auto flawed = [this] {
        return Cargo{0, cargo_.text, static_cast<Cargo::Flaw>(cargo_.number)};
    };
    // The cases that break out share the empty answer at the end.
    switch (action_) {
        case Action::Echo: return answer(cargo_);
        case Action::EchoWithFlaw: return answer(flawed());
        case Action::TellSender: return answer({0, routing.getSenderExchangeName()});
        case Action::SayNothing: return Reply::defaultReply();
        case Action::Throw: throw std::out_of_range(cargo_.text);
        case Action::Drop: return nullptr;
        case Action::Hold: hold(routing); return nullptr;
        case Action::AnswerHeld: answerHeld(cargo_); break;
        case Action::Block: state->unblocked.wait(); break;
        case Action::Unblock: state->unblocked.countDown(); break;
        // Sleeps before taking its number, so that a message overtaking a slow one would take the
        // lower number and show the wrong order.
        case Action::Count:
            std::this_thread::sleep_for(std::chrono::milliseconds(cargo_.number));
            return answer({state->counted++});
        case Action::CallBack:
            // Waits inside the delivery for a reply from the process that is itself waiting for
            // this one.
            return answer(cargoOf(
                send({routing.getSenderExchangeName(), Address::SpecializedQueues::unordered()},
                     Action::Echo, cargo_)));
        case Action::Publish: publish<Tick>(cargo_); break;
        case Action::PublishFlaw: publish<Tick>(flawed()); break;
        // The null reply leaves the answer to `stream`, which has its own copy of the routing.
        case Action::Stream: std::thread(stream, cargo_, routing).detach(); return nullptr;
        case Action::TellStreamed: return answer({state->streamed});
        case Action::SetLevel: publish<Level>(cargo_.number); break;
        case Action::TellSubscriptions:
            return answer({static_cast<std::int64_t>(createLocalEventMgr(kManager)
                                                         ->watchSubscriptions<Tick>()
                                                         ->getSubscriptionCount())});
        case Action::AnswerAndShutDown:
            // The replies have to be handed over before the event is published, as the order
            // between the two is what a test checks.
            answerHeld(cargo_);
            publish<ShutdownEvent>();
            break;
        case Action::Linger:
            ++state->lingersBegun;
            std::this_thread::sleep_for(std::chrono::milliseconds(cargo_.number));
            ++state->lingersEnded;
            break;
        case Action::Burst: burst(cargo_.number, routing.getSenderExchangeName());
    }
    return answer({});
}

boost::future<ReplyPtr> send(const Address& address, Action action, Cargo cargo) {
    return ExchangeApi::instance()->submitWithReply(
        boost::make_shared<Probe>(action, std::move(cargo)), address, 0);
}

Cargo cargoOf(boost::future<ReplyPtr> future) {
    // Throws `std::bad_cast` if the reply is of another type, such as the default reply. The cargo
    // is copied out before the reply is let go.
    return dynamic_cast<const Answer&>(*support::await(future)).cargo;
}

template <class Archive>
void Probe::serializeFields(Archive& archive, unsigned /*version*/) {
    field(archive, "Message", base_object<Message>(*this));
    field(archive, "action", action_);
    // Comes last because it may throw once the other fields have been handled.
    cargoFields(archive, cargo_);
}
KXUTIL_DEFINE_ARCHIVE_FORM(Probe)

Lingers lingers() {
    const std::int64_t ended = state->lingersEnded;  // first, so that none that runs is missed
    return {.begun = state->lingersBegun, .ended = ended};
}

template <class Archive>
void ServiceProbe::serializeFields(Archive& archive, unsigned /*version*/) {
    field(archive, "Message", base_object<Message>(*this));
    field(archive, "probe", probe_);
}
KXUTIL_DEFINE_ARCHIVE_FORM(ServiceProbe)

template <class Archive>
void Answer::serializeFields(Archive& archive, unsigned /*version*/) {
    field(archive, "Reply", base_object<Reply>(*this));
    cargoFields(archive, cargo);
}
KXUTIL_DEFINE_ARCHIVE_FORM(Answer)

template <class Archive>
void Tick::serializeFields(Archive& archive, unsigned /*version*/) {
    field(archive, "BaseEvent", base_object<BaseEvent>(*this));
    cargoFields(archive, cargo);
}
KXUTIL_DEFINE_ARCHIVE_FORM(Tick)

template <class Archive>
void Level::serializeFields(Archive& archive, unsigned /*version*/) {
    field(archive, "BaseEvent", base_object<BaseEvent>(*this));
    field(archive, "value", value);
}
KXUTIL_DEFINE_ARCHIVE_FORM(Level)

}  // namespace probe

KXUTIL_REGISTER_ARCHIVE_CLASS(probe::Probe)
KXUTIL_REGISTER_ARCHIVE_CLASS(probe::ServiceProbe)
KXUTIL_REGISTER_ARCHIVE_CLASS(probe::Answer)
KXUTIL_REGISTER_ARCHIVE_CLASS(probe::Tick)
KXUTIL_REGISTER_ARCHIVE_CLASS(probe::Level)
