#pragma once

/// How the contexts of a process share the big lock. While only one is busy it simply keeps the
/// lock. While several are, each lets go of it every few milliseconds, at a checkpoint or between
/// two requests, so that an endless command in one holds up neither the others nor their cancels.

#include "foundation/msg_svc/threadutil/CountedMutex.hpp"
#include "iqm/Evaluator.hpp"

namespace iqm::biglock {

/// Makes an evaluator known as one that can be asked for a checkpoint.
class Membership {
public:
    explicit Membership(Evaluator& evaluator);
    ~Membership();
    Membership(const Membership&) = delete;
    Membership& operator=(const Membership&) = delete;

private:
    Evaluator& evaluator_;
};

/// Holds the lock for a context's thread, which counts as busy meanwhile. Turns may nest.
class Turn {
public:
    Turn();
    ~Turn();
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
};

/// Within a turn: the thread neither holds the lock nor counts as busy, and may take new turns.
class Recess {
public:
    Recess();
    ~Recess();
    Recess(const Recess&) = delete;
    Recess& operator=(const Recess&) = delete;

private:
    int turns_;
    foundation::msg_svc::threadutil::ReleaseCountedMutexGuard release_;
};

/// When the calling thread should next call `stepAsideIfDue`; the maximum while it is alone.
Clock::time_point endOfSlice();

void stepAsideIfDue();

}  // namespace iqm::biglock
