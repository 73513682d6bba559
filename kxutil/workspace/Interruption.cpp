/*
 * Lets another thread, or a deadline, end a thread's wait for the owner of a workspace. InForce
 * puts an interruption in force on its thread; an OwnerWait made there picks it up and leaves it a
 * function that ends the wait, which interrupt calls. The interruption's mutex guards that
 * function and both flags.
 */
#include "kxutil/workspace/Interruption.hpp"

#include <utility>

#include "workspace/OwnerWait.hpp"

namespace kxutil::workspace {
namespace {

thread_local const Interruption::InForce* threadsInterruption = nullptr;

}  // namespace

// Scopes nest: the previous one is saved here and restored by the destructor, so they must end in
// reverse order on the same thread.
Interruption::InForce::InForce(Interruption& interruption, Clock::time_point deadline) noexcept
    : interruption_(interruption),
      deadline_(deadline),
      outer_(std::exchange(threadsInterruption, this)) {}

Interruption::InForce::~InForce() {
    threadsInterruption = outer_;
}

Interruption::Interruption() = default;

Interruption::~Interruption() = default;

void Interruption::interrupt() noexcept {
    const std::lock_guard lock(mutex_);
    isInterrupted_ = true;
    // endWait_ returns false if the answer came first, so such a wait does not count as ended.
    if (endWait_ && endWait_()) {
        hasEndedAWait_ = true;
    }
}

bool Interruption::hasEndedAWait() const noexcept {
    const std::lock_guard lock(mutex_);
    return hasEndedAWait_;
}

WaitInterrupted::WaitInterrupted(const OwnerWait::Address& owner)
    : std::runtime_error("the wait for the workspace of '" + owner.getExchangeName() +
                         "' was interrupted") {}

OwnerWait::OwnerWait(const Address& owner, std::function<bool()> end) {
    const Interruption::InForce* const inForce = threadsInterruption;
    // With nothing in force the deadline stays at its maximum, and the wait has no time limit.
    if (inForce == nullptr) {
        return;
    }
    interruption_ = &inForce->interruption_;
    deadline_ = inForce->deadline_;

    const std::lock_guard lock(interruption_->mutex_);
    if (interruption_->isInterrupted_ || Clock::now() >= deadline_) {
        interruption_->hasEndedAWait_ = true;
        throw WaitInterrupted(owner);
    }
    end_ = std::move(end);
    interruption_->endWait_ = end_;
}

OwnerWait::~OwnerWait() {
    if (interruption_ != nullptr) {
        // Declared before the lock, so the function and what it captured are destroyed after the
        // mutex is released.
        std::function<bool()> end;
        const std::lock_guard lock(interruption_->mutex_);
        interruption_->endWait_.swap(end);
    }
}

void OwnerWait::endAtDeadline() {
    if (end_()) {
        const std::lock_guard lock(interruption_->mutex_);
        interruption_->hasEndedAWait_ = true;
    }
}

}  // namespace kxutil::workspace
