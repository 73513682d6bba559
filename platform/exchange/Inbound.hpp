#pragma once

/// The connections that other processes make to this one.

#include <functional>
#include <memory>
#include <string>

#include "exchange/Dispatcher.hpp"
#include "foundation/msg_svc/exchange/IDType.hpp"
#include "transport/Channel.hpp"

namespace foundation::msg_svc::exchange {

/// Takes the name, and from then on delivers other processes' messages to `dispatcher`, which must
/// never be destroyed. Throws `std::runtime_error`.
void serve(const std::string& ownName, const Dispatcher& dispatcher);

/// Waits until each connection on which `sender` now sends messages has ended, every message read
/// from it has been delivered and observers of lost senders have heard of it: whoever tells of a
/// peer's loss tells it after all that the peer said. For a short while only, since a delivery may
/// wait for the very answer that the caller is about to fail; that is logged. Returns at once when
/// the service is ending, since then this process is the one that goes.
void waitForMessagesFrom(const std::string& sender);

/// A connection on which another process waits for events. The exchange only keeps it open: the
/// messages that name it decide what is sent.
class EventOutlet {
public:
    /// Null when the other process has closed it.
    static std::shared_ptr<EventOutlet> find(const IDType& streamID);

    explicit EventOutlet(std::shared_ptr<transport::Channel> channel)
        : channel_(std::move(channel)) {}

    const std::shared_ptr<transport::Channel>& channel() const noexcept { return channel_; }

    /// Whatever feeds the outlet, and ends with it. For `noqueue` deliveries of its process only.
    std::shared_ptr<void>& feeder() noexcept { return feeder_; }

private:
    const std::shared_ptr<transport::Channel> channel_;
    std::shared_ptr<void> feeder_;
};

}  // namespace foundation::msg_svc::exchange
