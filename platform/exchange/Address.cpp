/*
 * Pairs an exchange name with a queue name to say where a message goes, and defines the two queue
 * names that have a special meaning.
 */
#include "foundation/msg_svc/exchange/Address.hpp"

#include <ostream>
#include <stdexcept>
#include <utility>

#include "foundation/core/util/Immortal.hpp"
#include "transport/Listener.hpp"

namespace foundation::msg_svc::exchange {

const std::string& Address::SpecializedQueues::noqueue() {
    static core::util::Immortal<std::string> name("noqueue");
    return *name;
}

const std::string& Address::SpecializedQueues::unordered() {
    static core::util::Immortal<std::string> name("unordered");
    return *name;
}

Address::Address(std::string exchangeName, std::string queueName)
    : exchangeName_(std::move(exchangeName)), queueName_(std::move(queueName)) {
    // The members are checked, because the parameters have been moved from. An exception here
    // means that no address comes into being.
    transport::checkExchangeName(exchangeName_);
    if (queueName_.empty()) {
        throw std::invalid_argument("an address needs a queue name");
    }
}

// Exchange `a` and queue `b` are printed as `a/b`.
std::ostream& operator<<(std::ostream& out, const Address& address) {
    return out << address.getExchangeName() << '/' << address.getQueueName();
}

}  // namespace foundation::msg_svc::exchange
