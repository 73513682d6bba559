#pragma once

#include <iosfwd>
#include <string>

#include "foundation/Export.hpp"

namespace foundation::msg_svc::exchange {

/// Where a message goes: an exchange, which is a process, and a queue or service within it.
class KXUTIL_EXPORT Address {
public:
    /// Any queue name but these two names a service (see ActorMessage.hpp).
    struct KXUTIL_EXPORT SpecializedQueues {
        /// Delivered in the order sent; within one process at once, on the submitting thread.
        /// Whatever the same sender sends later waits for the delivery, so keep it brief.
        static const std::string& noqueue();

        /// Delivered on a service thread, after every `noqueue` message that the sender sent
        /// earlier. The delivery may block: it holds up no other.
        static const std::string& unordered();
    };

    /// Throws `std::invalid_argument` for an exchange name that is empty, "." or "..", holds a
    /// slash or a null character or does not fit a socket path, and for an empty queue name.
    Address(std::string exchangeName, std::string queueName);

    const std::string& getExchangeName() const noexcept { return exchangeName_; }
    const std::string& getQueueName() const noexcept { return queueName_; }

    friend bool operator==(const Address&, const Address&) = default;

private:
    std::string exchangeName_;
    std::string queueName_;
};

KXUTIL_EXPORT std::ostream& operator<<(std::ostream& out, const Address& address);

}  // namespace foundation::msg_svc::exchange
