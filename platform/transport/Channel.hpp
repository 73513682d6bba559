#pragma once

#include <memory>
#include <optional>

#include "foundation/msg_svc/threadutil/AdaptiveSpin.hpp"
#include "transport/FrameWriter.hpp"
#include "transport/Socket.hpp"
#include "transport/Wire.hpp"

namespace foundation::msg_svc::transport {

/// One connection to another process of the same user. One thread at a time receives; any may send
/// or close. When the service ends, every channel stops receiving and sends what it still holds.
class Channel {
public:
    /// Throws `std::runtime_error` for a peer of another user, and when the service is ending.
    explicit Channel(Socket socket);
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    FrameWriter& writer() const noexcept { return *writer_; }

    /// The greeting comes first. These give nothing at the end of the stream, and throw
    /// `ProtocolError` for what is no greeting or frame, or when the time is up.
    std::optional<Greeting> receiveGreeting(Timeout timeout = std::nullopt);
    std::optional<Frame> receiveFrame();

    /// What has already arrived can still be received.
    void close() noexcept;

private:
    class Registry;

    bool receiveMore(Timeout timeout);

    const std::shared_ptr<const Socket> socket_;
    const std::shared_ptr<FrameWriter> writer_;
    WireParser parser_;
    threadutil::AdaptiveSpin spin_;
};

}  // namespace foundation::msg_svc::transport
