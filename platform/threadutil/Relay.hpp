#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace foundation::msg_svc::threadutil {

/// A loop that calls users' code on its own thread, and yet is never held up by it.
///
/// Handing each callback to another thread would cost a wake-up, which is most of a round trip. So
/// the loop calls it directly, and a watchdog looks on: when one call has lasted a millisecond or
/// two, a new thread takes the loop over, and the old one ends after that call. The watchdog sleeps
/// while no calls are made.
///
///     Relay::start("kx-work", [queue](Relay& relay) {
///         while (auto task = queue->take()) {
///             if (!relay.call(*task)) {
///                 return;
///             }
///         }
///     });
///
/// One thread at a time runs the loop outside `call`, so its state needs no lock; but a callback
/// must own what it uses.
class Relay {
public:
    using Loop = std::function<void(Relay&)>;

    /// Throws as `startServiceThread` does.
    static void start(const char* threadName, Loop loop);

    /// True on the threads that run such loops and their callbacks.
    static bool onRelayThread() noexcept;

    /// `callback` must not throw. False when another thread has taken over: return at once.
    template <class Callback>
    [[nodiscard]] bool call(Callback&& callback) {
        std::uint64_t calling = enter();
        callback();
        return progress_.compare_exchange_strong(calling, calling + 1);
    }

private:
    class Watchdog;

    Relay(const char* threadName, Loop loop) : threadName_(threadName), loop_(std::move(loop)) {}

    static void run(const char* threadName, const Loop& loop);
    std::uint64_t enter();

    const char* const threadName_;
    const Loop loop_;

    /// Odd during a call. Whoever makes it even again, the caller or a successor, has the loop.
    std::atomic<std::uint64_t> progress_ = 0;
};

}  // namespace foundation::msg_svc::threadutil
