#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "foundation/msg_svc/exchange/Message.hpp"

namespace foundation::msg_svc::exchange {

/// The last step of every message, from whichever process: its `deliver` or its service's actor.
class Dispatcher {
public:
    using Service = std::function<ReplyPtr(const Message&, const Routing&)>;

    void addService(const std::string& name, Service service);
    void removeService(const std::string& name);

    /// Delivers on the calling thread. The reply or the exception goes to `routing`.
    void deliver(const Message& message, const std::string& queue,
                 const Routing& routing) const noexcept;

private:
    Service findService(const std::string& name) const;

    mutable std::mutex mutex_;
    std::map<std::string, Service> services_;
};

}  // namespace foundation::msg_svc::exchange
