#include "exchange/Link.hpp"

#include <future>
#include <utility>

#include "exchange/Answers.hpp"
#include "exchange/Inbound.hpp"
#include "exchange/WireArchive.hpp"
#include "foundation/msg_svc/exchange/Address.hpp"
#include "foundation/msg_svc/exchange/ExchangeError.hpp"
#include "threadutil/ServiceLog.hpp"
#include "threadutil/ServiceThreads.hpp"
#include "transport/Listener.hpp"

namespace foundation::msg_svc::exchange {
namespace {

using threadutil::describe;
using transport::Frame;
using transport::FrameKind;

constexpr std::chrono::milliseconds kTimeForRunningAnswers{150};

}  // namespace

std::exception_ptr failureAt(const std::string& peerName, const std::string& what) {
    return std::make_exception_ptr(ExchangeError("exchange '" + peerName + "': " + what));
}

std::shared_ptr<Link> Link::open(const std::string& ownName, const std::string& peerName,
                                 std::shared_ptr<void> keepAlive) {
    auto link = std::make_shared<Link>(peerName, transport::connectToExchange(peerName));
    link->channel_.writer().send(transport::Greeting{transport::Purpose::Messages, ownName});
    threadutil::Relay::start("kx-replies",
                             [link, keepAlive = std::move(keepAlive)](threadutil::Relay& relay) {
                                 link->readReplies(relay);
                             });
    return link;
}

Link::Link(std::string peerName, transport::Socket socket)
    : peerName_(std::move(peerName)), channel_(std::move(socket)) {}

void Link::send(const Message& message, const std::string& queue, Routing::Answer answer) {
    const bool ordered = queue == Address::SpecializedQueues::noqueue();
    const transport::FrameHeader header{
        .id = ++lastID_,
        .kind = ordered ? FrameKind::OrderedMessage : FrameKind::Message,
        .wantsReply = answer != nullptr};
    if (std::unique_lock lock(mutex_); !live_) {
        lock.unlock();
        tell(answer, nullptr, failureAt(peerName_, whyLost_));
        return;
    } else if (answer) {
        pending_.emplace_hint(pending_.end(), header.id, std::move(answer));
    }

    std::exception_ptr failure;
    try {
        transport::PayloadWriter out(channel_.writer(), header);
        writeObject(out, &message, queue);
        out.finish();
        return;
    } catch (...) {
        failure = failureAt(peerName_, "cannot write a " + message.tag() + ": " + describe());
    }
    tell(takePending(header.id), nullptr, failure);
}

std::exception_ptr Link::sendAndWait(const Message& message, const std::string& queue) {
    // Only the text crosses, so that the two threads share no exception object.
    const auto outcome = std::make_shared<std::promise<std::optional<std::string>>>();
    auto future = outcome->get_future();
    send(message, queue, [outcome](const ReplyPtr& /*reply*/, const std::exception_ptr& failure) {
        outcome->set_value(failure ? std::optional(describe(failure)) : std::nullopt);
    });
    const std::optional<std::string> why = future.get();
    return why ? std::make_exception_ptr(ExchangeError(*why)) : nullptr;
}

Routing::Answer Link::takePending(std::uint64_t id) {
    const std::lock_guard lock(mutex_);
    auto entry = pending_.extract(id);
    return entry ? std::move(entry.mapped()) : nullptr;
}

/// As `Relay::call`, counted for `waitForRunningAnswers`.
template <class Callback>
bool Link::giveAnswer(threadutil::Relay& relay, Callback callback) {
    std::unique_lock lock(mutex_);
    ++runningAnswers_;
    lock.unlock();
    const bool hasTheLoop = relay.call(callback);
    lock.lock();
    if (--runningAnswers_ == 0) {
        progress_.notify_all();
    }
    return hasTheLoop;
}

void Link::waitForRunningAnswers() {
    std::unique_lock lock(mutex_);
    progress_.wait_for(lock, kTimeForRunningAnswers, [this] { return runningAnswers_ == 0; });
}

void Link::readReplies(threadutil::Relay& relay) {
    while (std::optional<Frame> frame = receiveAnswer()) {
        if (!giveAnswer(relay, [&] { complete(takePending(frame->id), std::move(*frame)); })) {
            return;
        }
    }
    waitForMessagesFrom(peerName_);
    failPending(relay);
}

/// Gives nothing once the link has ended.
std::optional<Frame> Link::receiveAnswer() {
    if (!live_) {
        return std::nullopt;
    }
    std::string why;
    try {
        greeted_ = greeted_ || channel_.receiveGreeting().has_value();
        if (std::optional<Frame> frame = greeted_ ? channel_.receiveFrame() : std::nullopt) {
            if (frame->kind != FrameKind::Reply && frame->kind != FrameKind::Failure) {
                throw transport::ProtocolError("it sent something that is no answer");
            }
            return frame;
        }
        why = threadutil::serviceIsEnding() ? "the message service has ended"
                                            : "the connection was lost";
    } catch (const std::exception& error) {
        why = std::string("the connection was closed: ") + error.what();
    }
    channel_.close();
    const std::lock_guard lock(mutex_);
    whyLost_ = std::move(why);
    live_ = false;
    return std::nullopt;
}

void Link::complete(const Routing::Answer& answer, Frame frame) const noexcept {
    ReplyPtr reply;
    std::exception_ptr failure;
    try {
        if (frame.kind == FrameKind::Failure) {
            failure = failureAt(peerName_, transport::toString(frame.payload));
        } else if (frame.payload.empty()) {
            reply = Reply::defaultReply();
        } else {
            reply = readObject<Reply>(std::move(frame.payload));
        }
    } catch (...) {
        failure = failureAt(peerName_, "cannot read the reply: " + describe());
    }
    tell(answer, reply, failure);
}

void Link::failPending(threadutil::Relay& relay) {
    std::unique_lock lock(mutex_);
    while (!pending_.empty()) {
        const std::uint64_t id = pending_.begin()->first;
        Routing::Answer answer = std::move(pending_.extract(id).mapped());
        lock.unlock();
        if (!giveAnswer(relay, [&] {
                tell(std::exchange(answer, nullptr), nullptr, failureAt(peerName_, whyLost_));
            })) {
            return;
        }
        lock.lock();
    }
    hasFailedAll_ = true;
    progress_.notify_all();
}

void Link::waitUntilFailed(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    progress_.wait_for(lock, limit, [this] { return hasFailedAll_; });
}

}  // namespace foundation::msg_svc::exchange
