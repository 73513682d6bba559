/*
 * Delivers a message on the calling thread, either through its own `deliver` or through the
 * service registered under the queue's name, and passes the outcome to the routing. The table of
 * services has a mutex, which is not held while a service runs.
 */
#include "exchange/Dispatcher.hpp"

#include <stdexcept>
#include <utility>

#include "foundation/msg_svc/exchange/Address.hpp"
#include "foundation/msg_svc/exchange/ExchangeError.hpp"

namespace foundation::msg_svc::exchange {
namespace {

bool isSpecialized(const std::string& queue) {
    return queue == Address::SpecializedQueues::noqueue() ||
           queue == Address::SpecializedQueues::unordered();
}

}  // namespace

void Dispatcher::addService(const std::string& name, Service service) {
    const std::lock_guard lock(mutex_);
    // The special queue names are refused, since `deliver` would never look up a service under
    // them. A second service of the same name leaves the first in place.
    if (isSpecialized(name) || !services_.try_emplace(name, std::move(service)).second) {
        throw std::logic_error("the service name '" + name + "' is taken");
    }
}

void Dispatcher::removeService(const std::string& name) {
    decltype(services_)::node_type removed;  // the actor's destructor runs outside the lock
    const std::lock_guard lock(mutex_);
    removed = services_.extract(name);
}

// Returns a copy, so that the actor can run without the lock and outlasts a `removeService` in the
// meantime.
Dispatcher::Service Dispatcher::findService(const std::string& name) const {
    const std::lock_guard lock(mutex_);
    const auto found = services_.find(name);
    if (found == services_.end()) {
        throw ExchangeError("there is no service '" + name + "'");
    }
    return found->second;
}

void Dispatcher::deliver(const Message& message, const std::string& queue,
                         const Routing& routing) const noexcept {
    std::exception_ptr failure;
    try {
        // A null reply is not passed on. An unknown service throws in `findService` and ends in
        // `routing.fail` like other exceptions.
        if (const ReplyPtr reply = isSpecialized(queue) ? message.deliver(routing)
                                                        : findService(queue)(message, routing)) {
            routing.reply(reply);
        }
        return;
    } catch (...) {
        failure = std::current_exception();
    }
    routing.fail(failure);
}

}  // namespace foundation::msg_svc::exchange
