#include "exchange/Inbound.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <utility>

#include "exchange/WireArchive.hpp"
#include "foundation/core/util/Immortal.hpp"
#include "foundation/core/util/ScopeGuard.hpp"
#include "foundation/msg_svc/exchange/ExchangeError.hpp"
#include "foundation/msg_svc/exchange/LostSenders.hpp"
#include "foundation/msg_svc/threadutil/ConcurrentMap.hpp"
#include "threadutil/Relay.hpp"
#include "threadutil/ServiceLog.hpp"
#include "threadutil/ServiceThreads.hpp"
#include "transport/Listener.hpp"

namespace foundation::msg_svc::exchange {
namespace {

using threadutil::describe;
using transport::Channel;
using transport::Frame;
using transport::FrameKind;
using transport::Greeting;

/// Longer than a delivery should last, and short enough for one that waits for an answer from the
/// peer that is lost.
constexpr std::chrono::milliseconds kTimeForMessagesOfTheLost{800};

auto& outlets() {
    static core::util::Immortal<threadutil::ConcurrentMap<IDType, std::shared_ptr<EventOutlet>>>
        all;
    return *all;
}

auto& lostSenderObservers() {
    using Observer = std::function<void(const std::string&)>;
    static core::util::Immortal<threadutil::ConcurrentMap<IDType, Observer>> all;
    return *all;
}

/// The connections on which other processes send messages, by sender and in the order of their
/// greetings, until observers of lost senders have heard of their ends.
class Arrivals {
public:
    std::uint64_t open(const std::string& sender) {
        const std::lock_guard lock(mutex_);
        open_.emplace(sender, ++lastNumber_);
        return lastNumber_;
    }

    void close(const std::string& sender, std::uint64_t number) {
        const std::lock_guard lock(mutex_);
        open_.erase({sender, number});
        closed_.notify_all();
    }

    /// False when the time runs out first.
    bool waitForThoseOpenNow(const std::string& sender, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        const std::uint64_t last = lastNumber_;
        return closed_.wait_for(lock, limit, [&] {
            const auto first = open_.lower_bound({sender, 0});
            return first == open_.end() || first->first != sender || first->second > last;
        });
    }

private:
    std::mutex mutex_;
    std::condition_variable closed_;
    std::set<std::pair<std::string, std::uint64_t>> open_;
    std::uint64_t lastNumber_ = 0;
};

auto& arrivals() {
    static core::util::Immortal<Arrivals> all;
    return *all;
}

void announceLostSender(const std::string& exchangeName) {
    lostSenderObservers().forEach([&](const IDType& /*key*/, const auto& observer) {
        try {
            observer(exchangeName);
        } catch (...) {
            threadutil::logUnhandled("an observer of lost senders threw");
        }
    });
}

void sendAnswer(transport::FrameWriter& writer, std::uint64_t id, const ReplyPtr& reply,
                const std::exception_ptr& failure) {
    const transport::FrameHeader failed{.id = id, .kind = FrameKind::Failure};
    if (failure) {
        writer.send(failed, describe(failure));
        return;
    }
    try {
        transport::PayloadWriter out(writer, {.id = id, .kind = FrameKind::Reply});
        if (reply != Reply::defaultReply()) {
            writeObject(out, reply.get());
        }
        out.finish();
    } catch (...) {
        writer.send(failed, "cannot write the reply: " + describe());
    }
}

/// One accepted connection, from its greeting to its end.
class Visitor {
public:
    Visitor(transport::Socket socket, std::string ownName, const Dispatcher& dispatcher)
        : channel_(std::make_shared<Channel>(std::move(socket))),
          ownName_(std::move(ownName)),
          dispatcher_(dispatcher) {}

    void run(threadutil::Relay& relay) {
        try {
            if ((!sender_.empty() || welcome()) && !deliverAll(relay)) {
                return;
            }
        } catch (const std::exception&) {
            threadutil::logUnhandled("the connection from '" + sender_ + "' was closed");
        }
        channel_->close();
        if (carriesMessages_) {
            announceEnd();
        }
    }

private:
    /// True when messages follow. A connection for events is served to its end here.
    bool welcome() {
        const std::optional<Greeting> greeting = channel_->receiveGreeting();
        if (!greeting) {
            return false;
        }
        transport::checkExchangeName(greeting->exchangeName);
        sender_ = greeting->exchangeName;
        const Greeting answer{greeting->purpose, ownName_};
        if (greeting->purpose == transport::Purpose::Messages) {
            arrival_ = arrivals().open(sender_);
            carriesMessages_ = true;
            channel_->writer().send(answer);
            return true;
        }
        const IDType streamID(greeting->streamID[0], greeting->streamID[1]);
        if (outlets().insert(streamID, std::make_shared<EventOutlet>(channel_))) {
            const core::util::scope_guard withdraw([&] { outlets().erase(streamID); });
            channel_->writer().send(answer);  // now the other side may name the outlet
            channel_->receiveFrame();         // it has nothing to say, so this waits for the end
        }
        return false;
    }

    /// False when another thread has taken the connection over.
    bool deliverAll(threadutil::Relay& relay) {
        while (std::optional<Frame> frame = channel_->receiveFrame()) {
            if (frame->kind == FrameKind::OrderedMessage) {
                deliver(std::move(*frame));  // nothing may overtake it, however long it takes
            } else if (frame->kind != FrameKind::Message) {
                throw transport::ProtocolError("it sent something that is no message");
            } else if (!deliverAside(relay, std::move(*frame))) {
                return false;
            }
        }
        return true;
    }

    /// The delivery may go on after another thread has taken the loop over and read further, even
    /// to the end. False when that has happened.
    bool deliverAside(threadutil::Relay& relay, Frame frame) {
        ++running_;
        return relay.call([&] {
            deliver(std::move(frame));
            if (--running_ == 0) {
                running_.notify_all();
            }
        });
    }

    /// Once every delivery that has begun has returned, so that nothing from the sender is handled
    /// after its loss. A delivery that never returns keeps the loss untold: its sender's values,
    /// requests and the like are then kept too long, never taken away while they are in use.
    void announceEnd() {
        for (int running = running_; running != 0; running = running_) {
            running_.wait(running);
        }
        announceLostSender(sender_);
        arrivals().close(sender_, arrival_);
    }

    void deliver(Frame frame) const noexcept {
        const Routing routing(sender_, answerTo(frame));
        std::string queue;
        MessagePtr message;
        try {
            message = readObject<Message>(std::move(frame.payload), queue);
            if (!message) {
                throw ExchangeError("it is null");
            }
        } catch (...) {
            routing.fail(
                std::make_exception_ptr(ExchangeError("cannot read the message: " + describe())));
            return;
        }
        dispatcher_.deliver(*message, queue, routing);
    }

    Routing::Answer answerTo(const Frame& frame) const {
        if (!frame.wantsReply) {
            return nullptr;
        }
        // Weak, so that a request that waits in a queue does not keep a dead sender's socket open.
        return [weak = std::weak_ptr(channel_), id = frame.id](const ReplyPtr& reply,
                                                               const std::exception_ptr& failure) {
            if (const auto channel = weak.lock()) {
                sendAnswer(channel->writer(), id, reply, failure);
            }
        };
    }

    const std::shared_ptr<Channel> channel_;
    const std::string ownName_;
    const Dispatcher& dispatcher_;
    std::string sender_;  // set once, by the greeting
    bool carriesMessages_ = false;
    std::uint64_t arrival_ = 0;
    std::atomic<int> running_ = 0;  // deliveries that have begun and not returned, on any thread
};

}  // namespace

void serve(const std::string& ownName, const Dispatcher& dispatcher) {
    transport::listenAsExchange(ownName, [ownName, &dispatcher](transport::Socket socket) {
        const auto visitor = std::make_shared<Visitor>(std::move(socket), ownName, dispatcher);
        threadutil::Relay::start("kx-inbound",
                                 [visitor](threadutil::Relay& relay) { visitor->run(relay); });
    });
}

void waitForMessagesFrom(const std::string& sender) {
    if (!threadutil::serviceIsEnding() &&
        !arrivals().waitForThoseOpenNow(sender, kTimeForMessagesOfTheLost)) {
        threadutil::logUnhandled(
            "a connection's end is told before all that its peer sent has been delivered",
            std::make_exception_ptr(ExchangeError("exchange '" + sender +
                                                  "': its messages are still being delivered")));
    }
}

void observeLostSenders(std::function<void(const std::string&)> observer) {
    lostSenderObservers().insert(IDType(), std::move(observer));
}

std::shared_ptr<EventOutlet> EventOutlet::find(const IDType& streamID) {
    return outlets().find(streamID).value_or(nullptr);
}

}  // namespace foundation::msg_svc::exchange
