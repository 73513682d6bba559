#pragma once

#include <time.h>

#include <functional>
#include <mutex>

#include "iqm/Evaluator.hpp"

namespace iqm::lua {

/// Breaks into the thread that made it, with a signal: the one way to set a hook on running Lua
/// code, since another thread must not touch its state. A thread has at most one alarm.
///
/// While it is enabled and due it rings again and again, because Lua can miss a hook that is set at
/// the very moment when it drops the previous one.
class Alarm {
public:
    /// `ring` runs in the signal handler. Throws `std::system_error` when there is no timer.
    explicit Alarm(std::function<void()> ring);
    ~Alarm();
    Alarm(const Alarm&) = delete;
    Alarm& operator=(const Alarm&) = delete;

    /// The earliest time counts, until `clear`. Any thread.
    void set(Clock::time_point when) noexcept;
    void clear() noexcept;
    bool isDue() const noexcept;

    /// Returns the previous setting. An alarm starts disabled.
    bool enable(bool enabled) noexcept;

private:
    static constexpr Clock::time_point kNever = Clock::time_point::max();

    void updateTimer() noexcept;

    std::function<void()> ring_;
    timer_t timer_{};

    mutable std::mutex mutex_;
    Clock::time_point due_ = kNever;
    Clock::time_point timerSetFor_ = kNever;
    bool enabled_ = false;
};

}  // namespace iqm::lua
