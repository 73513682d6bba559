#include "context/BigLock.hpp"

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/core/util/Immortal.hpp"

namespace iqm::biglock {
namespace {

using foundation::msg_svc::threadutil::qcr_mutex;
using foundation::msg_svc::threadutil::ReleaseCountedMutexGuard;

constexpr std::chrono::milliseconds kSlice{2};

// The lock is not fair: a waiter gets it only if it stays free until the waiter has woken.
constexpr std::chrono::microseconds kPause{50};

struct Members {
    std::mutex mutex;
    std::vector<Evaluator*> evaluators;
};

Members& members() {
    static foundation::core::util::Immortal<Members> all;
    return *all;
}

std::atomic<int> busyThreads = 0;
thread_local int ownTurns = 0;
thread_local Clock::time_point sliceEnd;

bool isContended() {
    return busyThreads > 1;
}

void becomeBusy() {
    if (++busyThreads > 1) {
        const Clock::time_point when = Clock::now() + kSlice;
        const std::lock_guard lock(members().mutex);
        for (Evaluator* const evaluator : members().evaluators) {
            evaluator->requestCheckpoint(when);
        }
    }
}

}  // namespace

Membership::Membership(Evaluator& evaluator) : evaluator_(evaluator) {
    const std::lock_guard lock(members().mutex);
    members().evaluators.push_back(&evaluator);
}

Membership::~Membership() {
    const std::lock_guard lock(members().mutex);
    std::erase(members().evaluators, &evaluator_);
}

Turn::Turn() {
    if (ownTurns++ == 0) {
        becomeBusy();
    }
    if (!qcr_mutex->try_lock()) {
        qcr_mutex->lock();
        sliceEnd = Clock::now() + kSlice;
    }
}

Turn::~Turn() {
    qcr_mutex->unlock();
    if (--ownTurns == 0) {
        --busyThreads;
    }
}

Recess::Recess() : turns_(std::exchange(ownTurns, 0)), release_(*qcr_mutex) {
    --busyThreads;
}

Recess::~Recess() {
    becomeBusy();
    ownTurns = turns_;
}

Clock::time_point endOfSlice() {
    return isContended() ? sliceEnd : Clock::time_point::max();
}

void stepAsideIfDue() {
    if (isContended() && Clock::now() >= sliceEnd) {
        {
            const ReleaseCountedMutexGuard release(*qcr_mutex);
            std::this_thread::sleep_for(kPause);
        }
        sliceEnd = Clock::now() + kSlice;
    }
}

}  // namespace iqm::biglock
