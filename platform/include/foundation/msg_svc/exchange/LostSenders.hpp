#pragma once

#include <functional>
#include <string>

#include "foundation/Export.hpp"

namespace foundation::msg_svc::exchange {

/// From now on, calls `observer` on a service thread whenever the connection ends on which another
/// process sent its messages. Every message read from it has been delivered by then, whatever its
/// queue and on whichever thread, and no answer to any of them can reach the sender. A delivery
/// that never returns keeps the call from being made. What `observer` throws is logged. Any thread
/// may call.
KXUTIL_EXPORT void observeLostSenders(
    std::function<void(const std::string& exchangeName)> observer);

}  // namespace foundation::msg_svc::exchange
