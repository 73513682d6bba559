#pragma once

/// Waits with a deadline, so that a hang fails its test and does not stall the suite.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <boost/chrono/duration.hpp>
#include <boost/thread/futures/future_status.hpp>

namespace support {

/// Far beyond what any wait needs, even under a sanitizer on a busy machine.
inline constexpr std::chrono::seconds kDeadline{30};

/// Opens once it has been counted down `count` times. Safe to destroy as soon as `wait` returns.
class Latch {
public:
    explicit Latch(int count = 1) : count_(count) {}

    void countDown() {
        const std::lock_guard lock(mutex_);
        --count_;
        changed_.notify_all();
    }

    bool isOpen() const {
        const std::lock_guard lock(mutex_);
        return count_ <= 0;
    }

    /// Throws `std::runtime_error` at the deadline.
    void wait() const {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, kDeadline, [this] { return count_ <= 0; })) {
            throw std::runtime_error("a latch stayed closed until the deadline");
        }
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    int count_;
};

/// The value or exception of a Boost future. Throws `std::runtime_error` at the deadline.
template <class Future>
auto await(Future&& future) {
    if (future.wait_for(boost::chrono::seconds(kDeadline.count())) != boost::future_status::ready) {
        throw std::runtime_error("a future was not ready by the deadline");
    }
    return future.get();
}

/// Polls for a state that nothing announces. False at the deadline.
template <class Condition>
[[nodiscard]] bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace support
