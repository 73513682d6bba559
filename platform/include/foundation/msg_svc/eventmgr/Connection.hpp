#pragma once

#include <memory>
#include <utility>

#include "foundation/Export.hpp"

namespace foundation::msg_svc::eventmgr {

/// One subscription, which lasts as long as this object, even if the manager's handle is dropped.
/// Destroying it waits for the handler's calls on other threads to return, unless the handler
/// itself destroys it; so hold no lock then that the handler takes.
class KXUTIL_EXPORT Connection {
public:
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    virtual ~Connection() = default;

protected:
    Connection() = default;
};

/// Holds a subscription, or none.
class KXUTIL_EXPORT ScopedConnection {
public:
    ScopedConnection() noexcept = default;
    explicit ScopedConnection(std::unique_ptr<Connection> connection) noexcept
        : connection_(std::move(connection)) {}

    /// Ends the subscription that was held before.
    void assign(std::unique_ptr<Connection> connection) noexcept {
        connection_ = std::move(connection);
    }
    void swap(ScopedConnection& other) noexcept { connection_.swap(other.connection_); }

private:
    std::unique_ptr<Connection> connection_;
};

}  // namespace foundation::msg_svc::eventmgr
