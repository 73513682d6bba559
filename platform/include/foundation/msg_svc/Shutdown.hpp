#pragma once

/// The message service ends by itself when the process exits, before static objects are destroyed:
/// it closes its sockets, fails what is pending, publishes `ShutdownEvent` on the session's event
/// manager and gives running callbacks a moment to return. From then on only `noqueue` messages to
/// the own exchange are delivered, and every other submit fails at once.

#include <functional>

#include "foundation/Export.hpp"

namespace foundation::msg_svc::shutdown {

/// Records why a library that uses the service is going away: the whole process is ending (true),
/// or that library alone is being unloaded (false), which the service outlives.
KXUTIL_EXPORT void setProcessTerminating(bool terminating) noexcept;

/// What was last recorded. The service records true itself when it ends.
KXUTIL_EXPORT bool isProcessTerminating() noexcept;

/// Calls `release` on the exiting thread once the service has ended and none of its threads runs
/// any more: for what those threads may use until then. It is not called if one of them is stuck,
/// nor if the exit has already begun. What it throws is logged. Any thread may call.
KXUTIL_EXPORT void releaseAtExit(std::function<void()> release);

}  // namespace foundation::msg_svc::shutdown
