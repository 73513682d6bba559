/*
 * Follows a request from its sending to its end and reports whatever contradicts the expectations
 * set on its ticket. `watch` registers the ticket and its continuation, `cancel` may come from any
 * thread meanwhile, and `awaitEnd` turns the future's value or exception into an Outcome, then
 * compares output, continuation and cancel answers with it. `checkRuns` relies on that outcome and
 * so comes last. The mutex guards the readiness check and the list of cancel answers, and a doomed
 * target excuses most failures.
 */
#include "soak/Ticket.hpp"

#include <array>

namespace soak {
namespace {

using namespace cmddistributor;
using Outcome = Ticket::Outcome;

std::string nameOf(Outcome outcome) {
    // In the order of the enumerators; a value beyond the last name makes `at` throw.
    constexpr std::array kNames = {"succeeded", "failed", "interrupted", "cancelled", "lost"};
    return kNames.at(static_cast<std::size_t>(outcome));
}

}  // namespace

Ticket::~Ticket() {
    // The snapshot was taken when the future became ready, so any difference by now is late
    // output.
    if (outputAtEnd_ && *outputAtEnd_ != sink->utf8()) {
        violation("output arrived after its future was ready");
    }
}

void Ticket::watch() {
    tally.count("requests");
    tally.count("requests, " + kind);
    // From here other threads can call `hasEnded`, which needs the `isReady_` that `send` has
    // already set.
    target->add(shared_from_this());
    // Holding `self` keeps the ticket alive until the continuation is done with, even if its
    // sender has let go.
    target->distributor().addContinuation(id, [self = shared_from_this()] {
        if (++self->continuationRuns_ > 1) {
            self->violation("it ended twice");
        }
        if (!self->hasEnded() && !self->target->isDoomed()) {
            self->violation("its continuation ran before its future was ready");
        }
        if (self->continuation) {
            self->continuation();
        }
        // Comes last, since it releases `awaitEnd`, which must find the continuation's work
        // finished.
        self->continued_.countDown();
    });
}

bool Ticket::hasEnded() const {
    const std::lock_guard lock(mutex_);
    return isReady_();
}

void Ticket::cancel(bool evenIfRunning) {
    // Set before the request goes out, because its effect may be judged by another thread before
    // the call returns.
    mayBeCancelled = true;
    if (evenIfRunning) {
        mayBeInterrupted = true;
    }
    tally.count("cancels");
    try {
        auto answer = target->distributor().cancel(id, evenIfRunning);
        // Locked only for the list, not during the call, as a continuation takes the same mutex in
        // `hasEnded`.
        const std::lock_guard lock(mutex_);
        cancels_.push_back(std::move(answer));
    } catch (const AlreadyCancelledException&) {
        tally.count("cancels, while another was unanswered");
    } catch (const std::exception& error) {
        if (!target->isDoomed()) {
            violation(std::string("its cancel threw ") + error.what());
        }
    }
}

Outcome Ticket::awaitEnd() {
    outcome_ = awaitOutcome();
    tally.count("outcomes, " + nameOf(outcome_));
    if (outcome_ != expectedOutcome && !isExcused(outcome_)) {
        violation("it was not expected to end as " + nameOf(outcome_));
    }

    const std::string output = outputAtEnd_.value_or("");
    const bool ranToItsEnd = outcome_ == Outcome::Succeeded || outcome_ == Outcome::Failed;
    // A request that was stopped may have printed only a beginning. If "5:1\n5:2\n" is expected,
    // "5:1\n" passes for an interrupted one but not for one that succeeded.
    if (ranToItsEnd ? output != expectedOutput : !expectedOutput.starts_with(output)) {
        violation(nameOf(outcome_) + " with the wrong output: " + output.substr(0, 100));
    }

    // A lost request gives no assurance that its continuation ever runs.
    if (outcome_ != Outcome::Lost) {
        continued_.wait();
    }
    checkCancels();
    return outcome_;
}

Outcome Ticket::awaitOutcome() {
    std::string reason;
    try {
        // Moving the function out lets it, and the future it holds, be destroyed right after the
        // call. It can therefore run only once.
        if (!std::exchange(awaitValue_, {})()) {
            violation("its result is wrong");
        }
        return Outcome::Succeeded;
    } catch (const AlreadyCancelledException&) {
        return Outcome::Cancelled;
    } catch (const RuntimeException& error) {
        if (error.getExecutionStatus() == kxutil::cmddistributor::EXECUTION_INTERRUPTED) {
            return Outcome::Interrupted;
        }
        // Only errors raised on purpose carry this ID; any other counts as lost, and as a
        // violation unless the host was killed.
        if (error.GetID() == "soak:intended") {
            return Outcome::Failed;
        }
        reason = error.what();
    } catch (const boost::broken_promise&) {
        // Not its `what`: copies share that text by a count that ThreadSanitizer cannot see.
        reason = "broken promise";
    } catch (const std::exception& error) {
        // Reported even for a doomed target, since a future that never became ready ends up here
        // too.
        violation(error.what());
        return Outcome::Lost;
    }
    if (!target->isDoomed()) {
        violation("its interpreter lives, yet: " + reason);
    }
    return Outcome::Lost;
}

bool Ticket::isExcused(Outcome outcome) const {
    switch (outcome) {
        case Outcome::Cancelled: return mayBeCancelled || target->isDoomed();
        case Outcome::Interrupted: return mayBeInterrupted || target->isDoomed();
        default: return outcome == Outcome::Lost;  // judged where its reason is known
    }
}

void Ticket::checkCancels() {
    std::unique_lock lock(mutex_);
    // Taken out under the lock but awaited without it, so that `cancel` and `hasEnded` are not
    // held up.
    auto cancels = std::exchange(cancels_, {});
    lock.unlock();

    for (auto& answer : cancels) {
        try {
            const CancelStatus status = support::await(answer);
            // An answer of Cancelled or Interrupted must match the outcome; other answers claim
            // nothing that is checked here.
            const bool isTrue =
                (status != CancelStatus::Cancelled || outcome_ == Outcome::Cancelled) &&
                (status != CancelStatus::Interrupted || outcome_ == Outcome::Interrupted);
            if (!isTrue && outcome_ != Outcome::Lost) {
                violation(nameOf(outcome_) + ", but its cancel answered " +
                          std::to_string(static_cast<int>(status)));
            }
        } catch (const std::exception& error) {
            // A killed host excuses an answer that is an error, but not one that never arrives.
            if (!answer.is_ready() || !target->isDoomed()) {
                violation(std::string("its cancel ended in: ") + error.what());
            }
        }
    }
}

void Ticket::checkRuns(int runs) const {
    // Cancelled allows exactly 0 runs, Succeeded and Failed exactly 1, Interrupted and Lost
    // either; 2 runs are wrong for every outcome.
    const int most = outcome_ == Outcome::Cancelled ? 0 : 1;
    const int least = outcome_ == Outcome::Succeeded || outcome_ == Outcome::Failed ? 1 : 0;
    if (runs < least || runs > most) {
        violation(nameOf(outcome_) + " after " + std::to_string(runs) + " runs");
    }
}

void Ticket::violation(const std::string& what) const {
    const bool isLocal = target->distributor().isLocal();
    tally.violation((isLocal ? "local " : "remote ") + kind + ' ' + std::to_string(serial) +
                    (target->isDoomed() ? " (host killed): " : ": ") + what);
}

}  // namespace soak
