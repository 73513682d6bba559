#include "eventmgr/LocalEventMgr.hpp"

#include <stdexcept>
#include <utility>

#include "foundation/core/util/Immortal.hpp"
#include "foundation/msg_svc/eventmgr/ShutdownEvent.hpp"
#include "threadutil/Relay.hpp"
#include "threadutil/ServiceThreads.hpp"
#include "threadutil/WeakRegistry.hpp"

namespace foundation::msg_svc::eventmgr {
namespace {

auto& managers() {
    static core::util::Immortal<threadutil::WeakRegistry<EmID, boost::weak_ptr<LocalEventMgr>>> all;
    return *all;
}

}  // namespace

boost::shared_ptr<EventMgr> createLocalEventMgr(EmID id) {
    return LocalEventMgr::withID(id);
}

boost::shared_ptr<LocalEventMgr> LocalEventMgr::withID(EmID id) {
    if (id == SessionEmId) {
        static core::util::Immortal<boost::shared_ptr<LocalEventMgr>> session([] {
            threadutil::atServiceExit(threadutil::ExitStep::Announce, announceShutdown);
            return boost::make_shared<LocalEventMgr>(SessionEmId);
        }());
        return *session;
    }
    return managers().findOrMake(id, [id] { return boost::make_shared<LocalEventMgr>(id); });
}

void LocalEventMgr::announceShutdown() {
    withID(SessionEmId)->publishToAll(boost::make_shared<ShutdownEvent>(), false);
}

LocalEventMgr::~LocalEventMgr() {
    managers().forget(id_);
}

void LocalEventMgr::publish(const EventPtr& event, PublishMode /*mode*/) {
    // The slow handler may be waiting for the very message that this thread is delivering.
    publishToAll(event, !threadutil::Relay::onRelayThread());
}

void LocalEventMgr::publishToAll(const EventPtr& event, bool mayWait) {
    if (!event) {
        throw std::invalid_argument("cannot publish a null event");
    }
    std::vector<EventPtr> replaced;  // destroyed outside the locks
    std::unique_lock inOrder(latchOrder_, std::defer_lock);
    if (!event->getTypeInformation().getLatchingTags().empty()) {
        inOrder.lock();
    }
    std::unique_lock lock(mutex_);
    if (inOrder) {
        replaced = latch(event);
    }
    const Subscribers::Snapshot subscribers = subscribers_.snapshot();
    const Feeds::Snapshot feeds = feeds_.snapshot();
    lock.unlock();

    // Feeds come first, so that an event that a handler publishes follows this one there too.
    std::vector<Feed*> fed;
    ArchivedEvent archived(*event);
    for (const auto& feed : *feeds) {
        if (feed->wants(*event)) {
            feed->send(archived, transport::FrameKind::Event);
            fed.push_back(feed.get());
        }
    }
    inOrder = {};

    for (const auto& subscriber : *subscribers) {
        if (matches(subscriber->tags(), *event)) {
            subscriber->deliver(event);
        }
    }
    if (mayWait) {
        std::ranges::for_each(fed, &Feed::waitForRoom);
    }
}

std::vector<EventPtr> LocalEventMgr::latch(const EventPtr& event) {
    std::vector<EventPtr> replaced;
    const TypeInformation& type = event->getTypeInformation();
    const Latched latest{++lastSerial_, event};
    for (const Tags tags : {type.getLatchingTags(), type.getUserTags()}) {
        for (const std::u16string& tag : tags) {
            replaced.push_back(std::exchange(latched_[tag], latest).event);
        }
    }
    keptForLatched_ = shared_from_this();
    return replaced;
}

std::deque<EventPtr> LocalEventMgr::latchedFor(Tags tags) const {
    std::map<std::uint64_t, EventPtr> bySerial;
    for (const std::u16string& tag : tags) {
        if (const auto found = latched_.find(tag); found != latched_.end()) {
            bySerial.emplace(found->second.serial, found->second.event);
        }
    }
    std::deque<EventPtr> events;
    for (auto& [serial, event] : bySerial) {
        events.push_back(std::move(event));
    }
    return events;
}

std::unique_ptr<Connection> LocalEventMgr::subscribeToTags(std::vector<std::u16string> tags,
                                                           Handler handler, StackTrace trace) {
    const auto subscriber =
        std::make_shared<Subscriber>(std::move(tags), std::move(handler), std::move(trace));
    std::shared_ptr<detail::SubscriptionCount> count;
    {
        const std::lock_guard lock(mutex_);
        count = std::make_shared<detail::SubscriptionCount>(counts_, subscriber->tags());
        subscriber->owe(latchedFor(subscriber->tags()));
        subscribers_.add(subscriber);
    }
    subscriber->catchUp();
    return makeConnection([self = shared_from_this(), subscriber, count] {
        subscriber->end();
        const std::lock_guard lock(self->mutex_);
        self->subscribers_.removeIf([&](const auto& other) { return other == subscriber; });
    });
}

std::unique_ptr<WatchToken> LocalEventMgr::watchTags(Tags tags) {
    return std::make_unique<detail::SubscriptionCountByType>(counts_, tags, shared_from_this());
}

std::unique_ptr<Connection> LocalEventMgr::attach(std::shared_ptr<Feed> feed) {
    const std::lock_guard lock(mutex_);
    feeds_.add(feed);
    return makeConnection([self = shared_from_this(), feed = std::move(feed)] {
        const std::lock_guard detaching(self->mutex_);
        self->feeds_.removeIf([&](const auto& other) { return other == feed; });
    });
}

void LocalEventMgr::subscribeFeed(Feed& feed, std::uint64_t number,
                                  std::vector<std::u16string> tags) {
    const std::lock_guard inOrder(latchOrder_);
    std::unique_lock lock(mutex_);
    const std::deque<EventPtr> latched = latchedFor(tags);
    lock.unlock();
    feed.subscribe(number, std::move(tags), counts_);
    for (const EventPtr& event : latched) {
        ArchivedEvent archived(*event);
        feed.send(archived, transport::FrameKind::LatchedEvent);
    }
}

}  // namespace foundation::msg_svc::eventmgr
