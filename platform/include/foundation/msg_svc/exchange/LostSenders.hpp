#pragma once

#include <functional>
#include <string>

#include "foundation/Export.hpp"

namespace foundation::msg_svc::exchange {

/// From now on, calls `observer` on a service thread whenever the connection ends on which another
/// process sent its messages. All its `noqueue` messages have been delivered by then, and no answer
/// to any of its messages can reach it. What `observer` throws is logged. Any thread may call.
KXUTIL_EXPORT void observeLostSenders(
    std::function<void(const std::string& exchangeName)> observer);

}  // namespace foundation::msg_svc::exchange
