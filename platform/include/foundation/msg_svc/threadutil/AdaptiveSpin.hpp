#pragma once

#include <algorithm>
#include <chrono>

#include "foundation/Export.hpp"

namespace foundation::msg_svc::threadutil {

/// Polls for a moment before its thread goes to sleep, because waking a thread costs more than a
/// quick answer takes. Each spin in vain makes it sit out more of the following waits, so a thread
/// with slow partners all but stops spinning. On one core it never spins.
///
/// One object belongs to one waiting place of one thread at a time.
class KXUTIL_EXPORT AdaptiveSpin {
public:
    /// True as soon as `ready()` is; false when the caller should sleep instead.
    template <class Predicate>
    bool until(Predicate ready) {
        if (ready()) {
            return true;
        }
        if (waitsToSitOut_ > 0) {
            --waitsToSitOut_;
            return false;
        }
        if (!hasSeveralCores()) {
            return false;
        }
        if (spin(kLimit, ready)) {
            penalty_ /= 2;
            return true;
        }
        waitsToSitOut_ = penalty_;
        penalty_ = std::min(2 * penalty_ + 1, kMaxPenalty);
        return false;
    }

    /// Polls `ready()` for at most `limit`, and not at all on one core; gives its last answer.
    template <class Predicate>
    static bool pollFor(std::chrono::nanoseconds limit, Predicate ready) {
        return ready() || (hasSeveralCores() && spin(limit, ready));
    }

private:
    // Longer than a remote round trip takes when every thread on its way sleeps. With a limit below
    // that, threads that had once stopped spinning kept each other asleep, and the round trip took
    // three times as long.
    static constexpr std::chrono::microseconds kLimit{300};
    static constexpr int kMaxPenalty = 255;

    static bool hasSeveralCores() noexcept;
    static void relax() noexcept;

    /// After `ready()` has said no: asks again until it says yes or `limit` is over.
    template <class Predicate>
    static bool spin(std::chrono::nanoseconds limit, Predicate& ready) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        do {
            relax();
            if (ready()) {
                return true;
            }
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    int penalty_ = 0;
    int waitsToSitOut_ = 0;
};

}  // namespace foundation::msg_svc::threadutil
