#pragma once

/// On a server, every get, set and clear of a lent workspace waits for its owner to answer, and the
/// command that asked waits with it, big lock and all. An owner that is stopped in a debugger or
/// stuck would so hold up every caller of the host. An `Interruption` lets the host end such a wait
/// as it ends the command that waits: at a cancel, or when the command's time is up.

#include <chrono>
#include <functional>
#include <mutex>

#include "foundation/Export.hpp"

namespace kxutil::workspace {

class OwnerWait;

/// Ends the waits of one command for the owner of a workspace. A host makes one for each command
/// that it runs, and puts it in force on the command's thread while the command runs. A wait there
/// then ends at `interrupt` or at the deadline, whichever comes first, with a `std::runtime_error`,
/// and the owner's late answer is dropped. Nothing else ends a wait, however long the owner takes,
/// but the end of the owner's process.
///
///     // On the command's thread; a cancel on another calls `interruption.interrupt()`.
///     const Interruption::InForce waits(interruption, deadline);
///     evaluator.evaluate(command, workspace);
class KXUTIL_EXPORT Interruption {
public:
    using Clock = std::chrono::steady_clock;

    /// Puts an interruption in force on the calling thread, in place of the one before, until its
    /// end. `Clock::time_point::max()` stands for no deadline.
    class KXUTIL_EXPORT InForce {
    public:
        InForce(Interruption& interruption, Clock::time_point deadline) noexcept;
        ~InForce();
        InForce(const InForce&) = delete;
        InForce& operator=(const InForce&) = delete;

    private:
        friend class OwnerWait;

        Interruption& interruption_;
        const Clock::time_point deadline_;
        const InForce* const outer_;
    };

    Interruption();
    ~Interruption();
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

    /// Ends the wait under way, if any, and every later one at once. Any thread, also one that
    /// holds locks: it takes only its own, and calls nobody's code.
    void interrupt() noexcept;

    /// Whether it has ended a wait, by `interrupt` or at a deadline.
    bool hasEndedAWait() const noexcept;

private:
    friend class OwnerWait;

    mutable std::mutex mutex_;
    bool isInterrupted_ = false;
    bool hasEndedAWait_ = false;
    std::function<bool()> endWait_;  ///< of the wait under way: true if it was still waiting
};

}  // namespace kxutil::workspace
