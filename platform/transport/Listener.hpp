#pragma once

/// Where exchanges find each other: one socket file for each name, in a directory that only the
/// user can enter. That is `$XDG_RUNTIME_DIR/kxutil`, else `kxutil-<user id>` in the temporary
/// directory. Each use verifies its owner and mode, and throws `std::runtime_error` if they are
/// off.

#include <functional>
#include <string>

#include "transport/Socket.hpp"

namespace foundation::msg_svc::transport {

/// Throws `std::invalid_argument` unless `name` is one plain file name that fits a socket path.
void checkExchangeName(const std::string& name);

Socket connectToExchange(const std::string& name);

/// Takes the name until the service ends, replacing a socket file that nobody listens on, and hands
/// each connection to `onConnection` on one service thread. Throws `std::runtime_error` when a live
/// process holds the name.
void listenAsExchange(const std::string& name, std::function<void(Socket)> onConnection);

}  // namespace foundation::msg_svc::transport
