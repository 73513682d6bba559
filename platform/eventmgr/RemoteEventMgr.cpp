/*
 * Lets a process use an event manager that lives in another one. Events go out as messages whose
 * outcome is waited for, while subscriptions are numbered and kept here, and an event stream feeds
 * their handlers. When the peer reports a new link, the old stream is closed and another is opened
 * for the subscriptions held at that time. Destroying a connection first ends the handler and then
 * removes its number.
 */
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

#include <boost/enable_shared_from_this.hpp>

#include "eventmgr/EventStream.hpp"
#include "eventmgr/Messages.hpp"
#include "eventmgr/Subscribers.hpp"
#include "eventmgr/SubscriptionCount.hpp"
#include "exchange/Peer.hpp"
#include "foundation/msg_svc/eventmgr/EventMgr.hpp"
#include "foundation/msg_svc/exchange/ExchangeApi.hpp"
#include "threadutil/ServiceLog.hpp"
#include "threadutil/ServiceThreads.hpp"
#include "transport/Listener.hpp"

namespace foundation::msg_svc::eventmgr {
namespace {

using exchange::Link;
using exchange::Peer;

/// The subscriptions of a remote manager. They outlast streams: whenever the process has a new link
/// to the peer they are made again, before any other message can take that link. There is no
/// stream before the first subscription.
///
/// Lock order: the peer's lock, `mutex_`, a stream's lock, a link's lock.
class Subscriptions final : public Peer::Observer {
public:
    Subscriptions(std::shared_ptr<Peer> peer, EmID farID) : peer_(std::move(peer)), farID_(farID) {}
    Subscriptions(const Subscriptions&) = delete;
    Subscriptions& operator=(const Subscriptions&) = delete;

    ~Subscriptions() {
        if (stream_) {
            stream_->close();
        }
    }

    std::uint64_t add(const std::shared_ptr<Subscriber>& subscriber) {
        const std::lock_guard lock(mutex_);
        // Numbers start at 1 and are not reused, so a number still names the same subscription
        // after the stream has been replaced.
        const std::uint64_t number = ++lastNumber_;
        subscribers_.emplace(number, subscriber);
        // The subscriber is in the map by now, so if there is no stream or it refuses,
        // `openStream` passes the subscriber on with the others. Without a live link it stays in
        // the map until `onNewLink`.
        if (stream_ && stream_->subscribe(number, subscriber)) {
            return number;
        }
        if (const auto link = link_.lock(); link && link->isLive()) {
            try {
                openStream(link);
            } catch (const std::runtime_error&) {
                // Requests on this link would wait for events that never come.
                threadutil::logUnhandled("no events can be had from '" + peer_->name() + "'");
                link->close();
            }
        }
        return number;
    }

    void remove(std::uint64_t number) {
        const std::lock_guard lock(mutex_);
        subscribers_.erase(number);
        if (stream_) {
            stream_->unsubscribe(number);
        }
    }

    // Hands out a shared pointer, so that `flush()` can use the stream without holding `mutex_`.
    std::shared_ptr<EventStream> stream() {
        const std::lock_guard lock(mutex_);
        return stream_;
    }

    void onNewLink(const std::shared_ptr<Link>& link) override {
        const std::lock_guard lock(mutex_);
        link_ = link;
        if (stream_) {
            stream_->close();
        }
        if (!subscribers_.empty()) {
            openStream(link);
        }
    }

private:
    void openStream(const std::shared_ptr<Link>& link) {
        // The old stream is an argument too. It stays in `stream_` until `open` has returned, and
        // remains there if `open` throws.
        stream_ = EventStream::open(*peer_, link, farID_, subscribers_, stream_);
    }

    const std::shared_ptr<Peer> peer_;
    const EmID farID_;

    std::mutex mutex_;
    EventStream::Subscribers subscribers_;
    std::uint64_t lastNumber_ = 0;
    std::weak_ptr<Link> link_;
    std::shared_ptr<EventStream> stream_;
};

class RemoteEventMgr final : public EventMgr,
                             public boost::enable_shared_from_this<RemoteEventMgr> {
public:
    RemoteEventMgr(std::shared_ptr<Peer> peer, EmID farID, EmID nearID)
        : peer_(std::move(peer)),
          farID_(farID),
          nearID_(nearID),
          subscriptions_(std::make_shared<Subscriptions>(peer_, farID)) {
        peer_->observe(subscriptions_);
    }

    EmID getEmID() const noexcept override { return nearID_; }

    void publish(const EventPtr& event, PublishMode /*mode*/) override {
        if (!event) {
            throw std::invalid_argument("cannot publish a null event");
        }
        // Runtime errors from here on are logged and not passed on, including that of an event
        // that cannot be serialized. The null event above does reach the caller as an exception.
        try {
            if (!event->canBeSerialized()) {
                throw std::runtime_error("it cannot be serialized");
            }
            // A handler must not be held back over there for being slow itself.
            const detail::PublishMessage message(farID_, event, !threadutil::onServiceThread());
            if (const auto failure = peer_->link()->sendAndWait(
                    message, exchange::Address::SpecializedQueues::unordered())) {
                std::rethrow_exception(failure);
            }
        } catch (const std::runtime_error&) {
            threadutil::logUnhandled("an event was not published at '" + peer_->name() + "'");
        }
    }

    void flush() override {
        if (const auto stream = subscriptions_->stream()) {
            stream->flush();
        }
    }

private:
    std::unique_ptr<Connection> subscribeToTags(std::vector<std::u16string> tags, Handler handler,
                                                StackTrace trace) override {
        const auto subscriber =
            std::make_shared<Subscriber>(std::move(tags), std::move(handler), std::move(trace));
        // The tags are read from the subscriber, since `tags` has been moved from. The closure
        // below holds the count, so the numbers drop when the connection is destroyed.
        const auto count = std::make_shared<detail::SubscriptionCount>(counts_, subscriber->tags());
        const std::uint64_t number = subscriptions_->add(subscriber);
        // `end()` comes first and without `mutex_`, so a handler that it waits for can still
        // subscribe or unsubscribe here. Capturing `self` keeps the manager alive as long as the
        // connection.
        auto connection = makeConnection([self = shared_from_this(), subscriber, count, number] {
            subscriber->end();
            self->subscriptions_->remove(number);
        });
        try {
            // Asked for after `add`, so that a new link finds the subscriber in the map when
            // `onNewLink` runs. If there is no link to be had, the connection is returned all the
            // same.
            peer_->link();
        } catch (const exchange::ExchangeError&) {
            threadutil::logUnhandled("a subscription waits for its peer");
        }
        return connection;
    }

    std::unique_ptr<WatchToken> watchTags(Tags tags) override {
        return std::make_unique<detail::SubscriptionCountByType>(counts_, tags, shared_from_this());
    }

    const std::shared_ptr<Peer> peer_;
    const EmID farID_;
    const EmID nearID_;
    const std::shared_ptr<Subscriptions> subscriptions_;
    detail::CountsMap counts_;
};

}  // namespace

boost::shared_ptr<EventMgr> createRemoteEventMgr(const std::string& exchangeName, EmID farID,
                                                 EmID nearID) {
    transport::checkExchangeName(exchangeName);
    const std::string ownName = exchange::ExchangeApi::instance()->getExchangeName();
    // Asking for exchange `a` from within `a` gives the local manager `farID`; no peer is involved
    // and `nearID` is not used.
    if (exchangeName == ownName) {
        return createLocalEventMgr(farID);
    }
    return boost::make_shared<RemoteEventMgr>(Peer::named(ownName, exchangeName), farID, nearID);
}

}  // namespace foundation::msg_svc::eventmgr
