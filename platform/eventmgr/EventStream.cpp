#include "eventmgr/EventStream.hpp"

#include <chrono>
#include <limits>
#include <stdexcept>
#include <utility>

#include "eventmgr/Messages.hpp"
#include "exchange/Inbound.hpp"
#include "exchange/WireArchive.hpp"
#include "foundation/msg_svc/eventmgr/ShutdownEvent.hpp"
#include "foundation/msg_svc/exchange/Address.hpp"
#include "threadutil/ServiceLog.hpp"
#include "threadutil/ServiceThreads.hpp"
#include "transport/Listener.hpp"

namespace foundation::msg_svc::eventmgr {
namespace {

using exchange::Address;
using transport::FrameKind;

constexpr std::chrono::seconds kGreetingTimeout{10};

/// When only the stream has ended, its link is alive and would be waited for in vain.
constexpr std::chrono::milliseconds kTimeForLinkToFail{800};

constexpr std::uint64_t kLastNumber = std::numeric_limits<std::uint64_t>::max();

/// On a delivery thread: whose handlers it calls.
constinit thread_local exchange::IDType lineageOfThisThread = exchange::IDType::null();

/// Null for an event that cannot be read, which is logged.
EventPtr readEvent(transport::Payload payload) {
    try {
        return exchange::readObject<BaseEvent>(std::move(payload));
    } catch (...) {
        threadutil::logUnhandled("an event could not be read");
        return nullptr;
    }
}

}  // namespace

std::shared_ptr<EventStream> EventStream::open(const exchange::Peer& peer,
                                               const std::shared_ptr<exchange::Link>& link,
                                               EmID farID, const Subscribers& subscribers,
                                               std::shared_ptr<EventStream> predecessor) {
    auto stream = std::make_shared<EventStream>(peer, link, farID);
    stream->lineage_ = predecessor ? predecessor->lineage_ : stream->id_;
    for (const auto& [number, subscriber] : subscribers) {
        stream->subscribe(number, subscriber);
    }
    threadutil::startServiceThread("kx-events",
                                   [stream, before = std::move(predecessor)]() mutable {
                                       stream->run(std::exchange(before, nullptr));
                                   });
    return stream;
}

EventStream::EventStream(const exchange::Peer& peer, const std::shared_ptr<exchange::Link>& link,
                         EmID farID)
    : farID_(farID),
      peerName_(peer.name()),
      link_(link),
      channel_(transport::connectToExchange(peer.name())) {
    channel_.writer().send(transport::Greeting{
        transport::Purpose::Events, peer.ownName(), {id_.first(), id_.second()}});
    // Its answer says that messages may name this stream from now on.
    if (!channel_.receiveGreeting(kGreetingTimeout)) {
        throw std::runtime_error("the connection was lost");
    }
}

bool EventStream::subscribe(std::uint64_t number, const std::shared_ptr<Subscriber>& subscriber) {
    const std::lock_guard lock(mutex_);
    if (state_ != State::Open) {
        return false;
    }
    entries_.add({number, subscriber});
    tellFarSide(detail::SubscriptionMessage(farID_, id_, number, subscriber->tags()));
    return true;
}

void EventStream::unsubscribe(std::uint64_t number) {
    const std::lock_guard lock(mutex_);
    entries_.removeIf([number](const Entry& entry) { return entry.number == number; });
    tellFarSide(detail::SubscriptionMessage(farID_, id_, number, {}));
}

void EventStream::flush() {
    if (lineageOfThisThread == lineage_) {
        return;
    }
    std::unique_lock lock(mutex_);
    const std::uint64_t number = ++flushesAsked_;
    tellFarSide(detail::StreamFlushMessage(farID_, id_, number));
    progress_.wait(lock, [&] { return flushesDone_ >= number || state_ == State::Ended; });
}

/// A stream whose far side has missed a message would silently miss events, so it ends instead.
void EventStream::tellFarSide(const exchange::Message& message) {
    const auto link = link_.lock();
    if (!link) {
        close();
        return;
    }
    link->send(message, Address::SpecializedQueues::noqueue(),
               [weak = weak_from_this()](const auto& /*reply*/, const std::exception_ptr& failure) {
                   if (const auto stream = failure ? weak.lock() : nullptr) {
                       stream->close();
                   }
               });
}

void EventStream::run(std::shared_ptr<EventStream> predecessor) {
    if (predecessor) {
        std::unique_lock lock(predecessor->mutex_);
        predecessor->progress_.wait(lock, [&] { return predecessor->state_ == State::Ended; });
    }
    predecessor.reset();
    lineageOfThisThread = lineage_;
    receiveAll();

    if (const auto link = hasSubscribers() ? link_.lock() : nullptr) {
        exchange::waitForMessagesFrom(peerName_);
        link->waitUntilFailed(kTimeForLinkToFail);
        link->waitForRunningAnswers();
    }
    advanceTo(State::Ending);
    deliver(boost::make_shared<ShutdownEvent>(), 0, kLastNumber);
    advanceTo(State::Ended);
}

bool EventStream::hasSubscribers() {
    const std::lock_guard lock(mutex_);
    return !entries_.snapshot()->empty();
}

void EventStream::advanceTo(State state) {
    const std::lock_guard lock(mutex_);
    state_ = state;
    progress_.notify_all();
}

void EventStream::receiveAll() {
    try {
        while (std::optional<transport::Frame> frame = channel_.receiveFrame()) {
            handle(std::move(*frame));
        }
    } catch (const std::exception&) {
        threadutil::logUnhandled("a connection for events was closed");
    }
    close();
}

void EventStream::handle(transport::Frame frame) {
    if (frame.kind == FrameKind::Subscribed) {
        lastInForce_ = frame.id;
    } else if (frame.kind == FrameKind::Flushed) {
        const std::lock_guard lock(mutex_);
        flushesDone_ = frame.id;
        progress_.notify_all();
    } else if (frame.kind != FrameKind::Event && frame.kind != FrameKind::LatchedEvent) {
        throw transport::ProtocolError("the peer sent something that is no event");
    } else if (const EventPtr event = readEvent(std::move(frame.payload))) {
        if (event->isKindOf(ShutdownEvent::Traits::getTypeName())) {
            letEarlierRepliesPass();
        }
        deliver(event, frame.kind == FrameKind::LatchedEvent ? lastInForce_ : 0, lastInForce_);
    }
}

/// Subscribers give up on their requests at a `ShutdownEvent`, so one that the peer publishes must
/// not overtake the replies that it sent before, on the other connection.
void EventStream::letEarlierRepliesPass() {
    if (const auto link = link_.lock()) {
        link->sendAndWait(detail::FlushMessage(farID_, true),
                          Address::SpecializedQueues::unordered());
        link->waitForRunningAnswers();
    }
}

void EventStream::deliver(const EventPtr& event, std::uint64_t firstNumber,
                          std::uint64_t lastNumber) {
    std::unique_lock lock(mutex_);
    const auto entries = entries_.snapshot();
    lock.unlock();
    for (const auto& [number, subscriber] : *entries) {
        if (number >= firstNumber && number <= lastNumber && matches(subscriber->tags(), *event)) {
            subscriber->deliver(event);
        }
    }
}

}  // namespace foundation::msg_svc::eventmgr
