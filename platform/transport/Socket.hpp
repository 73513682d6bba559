#pragma once

/// The one seam between the message service and the system's sockets.

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace foundation::msg_svc::transport {

/// No limit when empty.
using Timeout = std::optional<std::chrono::milliseconds>;

class FileDescriptor {
public:
    /// Takes the result of the system call `what`, and throws `std::system_error` if that failed.
    FileDescriptor(int descriptor, const char* what);
    FileDescriptor(FileDescriptor&& other) noexcept
        : descriptor_(std::exchange(other.descriptor_, -1)) {}
    ~FileDescriptor();

    int get() const noexcept { return descriptor_; }

private:
    int descriptor_;
};

/// A Unix-domain stream socket. No program that the process starts inherits it, and it raises no
/// SIGPIPE. Any thread may call anything; what throws, throws `std::system_error`.
class Socket {
public:
    static constexpr std::size_t kMaxPathLength = 107;

    static Socket connect(const std::string& path);
    static Socket listen(const std::string& path);

    /// Waits for a connection. Gives nothing after `stopReceiving`.
    std::optional<Socket> accept() const;

    bool peerIsSameUser() const noexcept;

    /// Sends what fits now and removes it from `head` and `body`. False when the peer is gone.
    bool trySend(std::string_view& head, std::string_view& body) const noexcept;

    /// Receives what is there now: a count, zero at the end of the stream, or nothing yet.
    std::optional<std::size_t> tryReceive(std::span<char> space) const noexcept;

    /// The bytes that have arrived and wait to be received.
    std::size_t waiting() const noexcept;

    /// False when the time is up.
    bool waitToSend(Timeout timeout) const noexcept;
    bool waitToReceive(Timeout timeout) const noexcept;

    /// These wake whoever waits. What has already arrived can still be received.
    void stopSending() const noexcept;
    void stopReceiving() const noexcept;

private:
    explicit Socket(FileDescriptor descriptor) noexcept : descriptor_(std::move(descriptor)) {}
    static Socket create();

    FileDescriptor descriptor_;
};

}  // namespace foundation::msg_svc::transport
