#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include <boost/enable_shared_from_this.hpp>

#include "eventmgr/Feed.hpp"
#include "eventmgr/Subscribers.hpp"
#include "eventmgr/SubscriptionCount.hpp"
#include "foundation/msg_svc/eventmgr/EventMgr.hpp"

namespace foundation::msg_svc::eventmgr {

/// The one manager of an id in this process. It lasts while it has handles, subscribers or
/// watchers, and for good once it holds a latched event.
///
/// Lock order: `latchOrder_`, `mutex_`, a feed's lock.
class LocalEventMgr final : public EventMgr, public boost::enable_shared_from_this<LocalEventMgr> {
public:
    static boost::shared_ptr<LocalEventMgr> withID(EmID id);

    explicit LocalEventMgr(EmID id) noexcept : id_(id) {}
    ~LocalEventMgr() override;

    EmID getEmID() const noexcept override { return id_; }
    void publish(const EventPtr& event, PublishMode mode) override;

    /// Handlers run within `publish`, so there is never anything to wait for.
    void flush() override {}

    /// `mayWait`: whether slow remote handlers hold the calling thread back.
    void publishToAll(const EventPtr& event, bool mayWait);

    /// The manager serves the feed until the connection ends.
    std::unique_ptr<Connection> attach(std::shared_ptr<Feed> feed);
    void subscribeFeed(Feed& feed, std::uint64_t number, std::vector<std::u16string> tags);

private:
    using Subscribers = SnapshotList<std::shared_ptr<Subscriber>>;
    using Feeds = SnapshotList<std::shared_ptr<Feed>>;

    struct Latched {
        std::uint64_t serial = 0;
        EventPtr event;
    };

    std::unique_ptr<Connection> subscribeToTags(std::vector<std::u16string> tags, Handler handler,
                                                StackTrace trace) override;
    std::unique_ptr<WatchToken> watchTags(Tags tags) override;

    static void announceShutdown();

    /// These two need `mutex_`. The first returns the events that it replaced.
    std::vector<EventPtr> latch(const EventPtr& event);
    std::deque<EventPtr> latchedFor(Tags tags) const;

    const EmID id_;
    detail::CountsMap counts_;

    /// Held while a latching event goes to feeds, so that no older one can follow it there.
    std::mutex latchOrder_;

    std::mutex mutex_;
    Subscribers subscribers_;
    Feeds feeds_;
    std::map<std::u16string, Latched> latched_;
    std::uint64_t lastSerial_ = 0;
    boost::shared_ptr<LocalEventMgr> keptForLatched_;
};

}  // namespace foundation::msg_svc::eventmgr
