#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "eventmgr/SubscriptionCount.hpp"
#include "foundation/msg_svc/eventmgr/BaseEvent.hpp"
#include "transport/Channel.hpp"

namespace foundation::msg_svc::eventmgr {

/// An event's archive, made when the first feed asks for it.
class ArchivedEvent {
public:
    explicit ArchivedEvent(const BaseEvent& event) noexcept : event_(event) {}

    /// Empty when the event cannot be archived, which is logged.
    const std::string& bytes();

private:
    const BaseEvent& event_;
    std::optional<std::string> bytes_;
};

/// The publishing end of one remote manager's connection: what that manager subscribes to, and the
/// frames that go to it. `EventStream` is the other end. Any thread may call anything.
class Feed {
public:
    explicit Feed(std::shared_ptr<transport::Channel> channel) : channel_(std::move(channel)) {}

    void subscribe(std::uint64_t number, std::vector<std::u16string> tags,
                   detail::CountsMap& counts);
    void unsubscribe(std::uint64_t number);
    bool wants(const BaseEvent& event) const;

    /// `kind` is `Event` or `LatchedEvent`.
    void send(ArchivedEvent& event, transport::FrameKind kind);

    /// Waits while the remote handlers are far behind.
    void waitForRoom() { channel_->writer().waitForRoom(); }

private:
    struct Subscription {
        Subscription(std::vector<std::u16string> wanted, detail::CountsMap& counts)
            : tags(std::move(wanted)), count(counts, tags) {}

        std::vector<std::u16string> tags;
        detail::SubscriptionCount count;
    };

    const std::shared_ptr<transport::Channel> channel_;
    std::atomic<std::uint64_t> lastFrameID_ = 0;

    mutable std::mutex mutex_;
    std::map<std::uint64_t, Subscription> subscriptions_;
};

}  // namespace foundation::msg_svc::eventmgr
