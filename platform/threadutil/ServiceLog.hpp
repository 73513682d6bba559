#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace foundation::msg_svc::threadutil {

/// The text of an exception of any type.
std::string describe(const std::exception_ptr& failure = std::current_exception());

/// Logs a failure that has nobody to be reported to, on the channel "foundation::msg_svc".
void logUnhandled(std::string_view what,
                  const std::exception_ptr& failure = std::current_exception()) noexcept;

/// Whether that channel is listening, for a caller whose text is costly to make.
bool logsUnhandled() noexcept;

}  // namespace foundation::msg_svc::threadutil
