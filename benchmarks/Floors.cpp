#include "Floors.hpp"

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <thread>
#include <utility>

#include <boost/thread/future.hpp>

#include "Measure.hpp"

namespace bench {
namespace {

using Buffer = std::unique_ptr<char[]>;

bool sendAll(int socket, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(socket, bytes, size, MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        bytes += sent;
        size -= sent;
    }
    return true;
}

/// Null once the other end has closed.
Buffer receiveAll(int socket, std::size_t size) {
    Buffer buffer = std::make_unique_for_overwrite<char[]>(size);
    for (std::size_t filled = 0; filled < size;) {
        const ssize_t received = ::recv(socket, &buffer[filled], size - filled, 0);
        if (received <= 0) {
            return nullptr;
        }
        filled += received;
    }
    return buffer;
}

/// A process that sends back every message of `size` bytes.
class EchoProcess {
public:
    explicit EchoProcess(std::size_t size) : message_(size) {
        int ends[2];
        verify(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0, "a socket pair can be made");
        pid_ = ::fork();
        verify(pid_ >= 0, "a process can be started");
        if (pid_ == 0) {
            ::close(ends[0]);
            while (const Buffer message = receiveAll(ends[1], size)) {
                sendAll(ends[1], message.get(), size);
            }
            ::_exit(0);
        }
        ::close(ends[1]);
        socket_ = ends[0];
        std::iota(message_.begin(), message_.end(), 0);
    }

    ~EchoProcess() {
        ::close(socket_);
        ::waitpid(pid_, nullptr, 0);
    }

    EchoProcess(const EchoProcess&) = delete;
    EchoProcess& operator=(const EchoProcess&) = delete;

    double secondsForAnEcho() const {
        Buffer echo;
        const double seconds = secondsFor([&] {
            verify(sendAll(socket_, message_.data(), message_.size()), "the message was sent");
            echo = receiveAll(socket_, message_.size());
        });
        verify(echo && std::memcmp(echo.get(), message_.data(), message_.size()) == 0,
               "the echo is the message");
        return seconds;
    }

private:
    std::vector<char> message_;
    pid_t pid_ = -1;
    int socket_ = -1;
};

/// A thread that keeps each promise that it is handed.
class PromiseKeeper {
public:
    ~PromiseKeeper() {
        change([this] { stopping_ = true; });
    }

    boost::future<void> handOver() {
        boost::promise<void> promise;
        boost::future<void> kept = promise.get_future();
        change([&] { promise_ = std::move(promise); });
        return kept;
    }

private:
    template <class Change>
    void change(Change apply) {
        {
            const std::lock_guard lock(mutex_);
            apply();
        }
        changed_.notify_one();
    }

    std::optional<boost::promise<void>> next() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return promise_ || stopping_; });
        return std::exchange(promise_, std::nullopt);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<boost::promise<void>> promise_;
    bool stopping_ = false;

    std::jthread thread_{[this] {
        while (auto promise = next()) {
            promise->set_value();
        }
    }};
};

}  // namespace

double socketRoundTrip() {
    constexpr std::size_t kMessageBytes = 64;
    const EchoProcess echo(kMessageBytes);
    return kMicrosecondsPerSecond * medianOf([&] { return echo.secondsForAnEcho(); });
}

double threadRoundTrip() {
    PromiseKeeper keeper;
    return medianMicroseconds([&] { keeper.handOver().get(); });
}

double socketBulk() {
    const EchoProcess echo(kBulkBytes);
    return bulkRate(medianOf([&] { return echo.secondsForAnEcho(); }));
}

}  // namespace bench
