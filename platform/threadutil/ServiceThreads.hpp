#pragma once

/// The threads of the message service, and how they end when the process exits.

#include <functional>

namespace foundation::msg_svc::threadutil {

/// Runs `body` on a new thread that takes no signals. Nobody joins it: it owns what it uses, and
/// the exit waits for it a short while. Throws `std::system_error` when there is no thread to be
/// had, which is always so once the service has ended.
void startServiceThread(const char* name, std::function<void()> body);

bool onServiceThread() noexcept;

enum class ExitStep {
    Stop,      ///< tells threads to finish; must not block
    Announce,  ///< runs users' code, on a service thread, once the others have had time to finish
    Release,   ///< frees what those threads used, on the exiting thread, once they have all ended;
               ///< never while one of them is stuck
};

/// Adds something to do when the process exits. False, and nothing is added, when that has begun.
bool atServiceExit(ExitStep step, std::function<void()> action);

/// From the start of the exit on.
bool serviceIsEnding() noexcept;

/// Once the exit has stopped waiting: a service thread that is still running now is stuck.
bool serviceHasEnded() noexcept;

}  // namespace foundation::msg_svc::threadutil
