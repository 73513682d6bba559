#include "transport/Socket.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

namespace foundation::msg_svc::transport {
namespace {

/// How long to wait for a listener whose queue of connections is full.
constexpr timeval kConnectTimeout{.tv_sec = 10, .tv_usec = 0};

/// What a connection may hold on its way. With the system's usual 208 KiB, a 64 MiB array sent
/// there and back made about a hundred waits for a full socket; with this, about ten. The system
/// caps it at its `wmem_max`. The memory is the kernel's, and in use only while bytes wait.
constexpr int kSendBufferSize = 4 << 20;

static_assert(Socket::kMaxPathLength < sizeof(sockaddr_un::sun_path));

int checked(int result, const char* what) {
    if (result < 0) {
        throw std::system_error(errno, std::generic_category(), what);
    }
    return result;
}

template <class Call>
auto despiteSignals(Call call) {
    for (;;) {
        if (const auto result = call(); result >= 0 || errno != EINTR) {
            return result;
        }
    }
}

/// Calls `connect` or `bind`.
void attach(decltype(&::connect) call, int socket, const std::string& path, const char* what) {
    sockaddr_un address{.sun_family = AF_UNIX, .sun_path = {}};
    path.copy(address.sun_path, Socket::kMaxPathLength);
    const auto* const generic = reinterpret_cast<const sockaddr*>(&address);
    checked(despiteSignals([&] { return call(socket, generic, sizeof address); }), what);
}

bool waitFor(int socket, short events, Timeout timeout) noexcept {
    pollfd request{.fd = socket, .events = events, .revents = 0};
    const int milliseconds = timeout ? static_cast<int>(timeout->count()) : -1;
    return despiteSignals([&] { return ::poll(&request, 1, milliseconds); }) != 0;
}

void enlargeSendBuffer(int socket) noexcept {
    ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &kSendBufferSize, sizeof kSendBufferSize);
}

}  // namespace

FileDescriptor::FileDescriptor(int descriptor, const char* what)
    : descriptor_(checked(descriptor, what)) {}

FileDescriptor::~FileDescriptor() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

Socket Socket::create() {
    return Socket({::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0), "socket"});
}

Socket Socket::connect(const std::string& path) {
    Socket socket = create();
    const int descriptor = socket.descriptor_.get();
    ::setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &kConnectTimeout, sizeof kConnectTimeout);
    enlargeSendBuffer(descriptor);
    attach(::connect, descriptor, path, "connect");
    return socket;
}

Socket Socket::listen(const std::string& path) {
    Socket socket = create();
    attach(::bind, socket.descriptor_.get(), path, "bind");
    checked(::listen(socket.descriptor_.get(), SOMAXCONN), "listen");
    return socket;
}

std::optional<Socket> Socket::accept() const {
    const int accepted = despiteSignals(
        [this] { return ::accept4(descriptor_.get(), nullptr, nullptr, SOCK_CLOEXEC); });
    if (accepted < 0 && errno == EINVAL) {
        return std::nullopt;
    }
    Socket socket({accepted, "accept"});
    enlargeSendBuffer(accepted);
    return socket;
}

bool Socket::peerIsSameUser() const noexcept {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(descriptor_.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == ::geteuid();
}

bool Socket::trySend(std::string_view& head, std::string_view& body) const noexcept {
    std::array parts{iovec{const_cast<char*>(head.data()), head.size()},
                     iovec{const_cast<char*>(body.data()), body.size()}};
    msghdr message{};
    message.msg_iov = parts.data();
    message.msg_iovlen = parts.size();
    const ssize_t result = ::sendmsg(descriptor_.get(), &message, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (result < 0) {
        return errno == EAGAIN || errno == EINTR;
    }
    const auto sent = static_cast<std::size_t>(result);
    const std::size_t ofHead = std::min(sent, head.size());
    head.remove_prefix(ofHead);
    body.remove_prefix(sent - ofHead);
    return true;
}

std::optional<std::size_t> Socket::tryReceive(std::span<char> space) const noexcept {
    const ssize_t result = ::recv(descriptor_.get(), space.data(), space.size(), MSG_DONTWAIT);
    if (result < 0 && (errno == EAGAIN || errno == EINTR)) {
        return std::nullopt;
    }
    return result < 0 ? 0 : static_cast<std::size_t>(result);
}

std::size_t Socket::waiting() const noexcept {
    int count = 0;
    return ::ioctl(descriptor_.get(), FIONREAD, &count) == 0 ? static_cast<std::size_t>(count) : 0;
}

bool Socket::waitToSend(Timeout timeout) const noexcept {
    return waitFor(descriptor_.get(), POLLOUT, timeout);
}

bool Socket::waitToReceive(Timeout timeout) const noexcept {
    return waitFor(descriptor_.get(), POLLIN, timeout);
}

void Socket::stopSending() const noexcept {
    ::shutdown(descriptor_.get(), SHUT_WR);
}

void Socket::stopReceiving() const noexcept {
    ::shutdown(descriptor_.get(), SHUT_RD);
}

}  // namespace foundation::msg_svc::transport
