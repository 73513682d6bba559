#pragma once

/// What local and remote managers have in common: handlers, and how they are called and ended.

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/msg_svc/eventmgr/EventMgr.hpp"

namespace foundation::msg_svc::eventmgr {

/// True when one of `tags` is a type name or a user tag of the event.
bool matches(Tags tags, const BaseEvent& event) noexcept;

/// One handler and what it wants. Any thread may call anything.
class Subscriber {
public:
    Subscriber(std::vector<std::u16string> tags, EventMgr::Handler handler,
               EventMgr::StackTrace subscribedAt);

    Tags tags() const noexcept { return tags_; }

    /// Calls the handler, unless the subscription has ended.
    void deliver(const EventPtr& event) noexcept;

    /// Before anybody else knows the subscriber: events that it has to see first. Until `catchUp`
    /// has delivered them, newer events queue up behind them.
    void owe(std::deque<EventPtr> events) noexcept { owed_ = std::move(events); }
    void catchUp() noexcept;

    /// Waits for the calls in progress, unless this thread is in one.
    void end() noexcept;

private:
    void call(std::unique_lock<std::mutex>& lock, const BaseEvent& event) noexcept;

    const std::vector<std::u16string> tags_;
    const EventMgr::StackTrace subscribedAt_;
    EventMgr::Handler handler_;  // dropped by end(), once no call is left

    std::mutex mutex_;
    std::condition_variable callEnded_;
    std::deque<EventPtr> owed_;
    int calls_ = 0;
    bool ended_ = false;
};

/// A list whose snapshot costs one reference count, so that it can be walked without a lock. Its
/// owner guards it.
template <class T>
class SnapshotList {
public:
    using Snapshot = std::shared_ptr<const std::vector<T>>;

    const Snapshot& snapshot() const noexcept { return items_; }

    void add(T item) {
        auto changed = std::make_shared<std::vector<T>>(*items_);
        changed->push_back(std::move(item));
        items_ = std::move(changed);
    }

    template <class Predicate>
    void removeIf(Predicate unwanted) {
        auto changed = std::make_shared<std::vector<T>>(*items_);
        std::erase_if(*changed, unwanted);
        items_ = std::move(changed);
    }

private:
    Snapshot items_ = std::make_shared<std::vector<T>>();
};

/// A connection that calls a function at its end.
std::unique_ptr<Connection> makeConnection(std::function<void()> disconnect);

}  // namespace foundation::msg_svc::eventmgr
