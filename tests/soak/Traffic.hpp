#pragma once

#include <atomic>
#include <thread>
#include <vector>

#include "soak/Soak.hpp"
#include "soak/Target.hpp"
#include "support/Waiting.hpp"

namespace soak {

/// Threads that send the targets every kind of request, cancel some, and check how each ends.
class Traffic {
public:
    Traffic(const Targets& targets, Dice& dice);

    /// Returns when every request is settled. Aborts if a thread hangs.
    ~Traffic();

private:
    static constexpr int kThreads = 8;

    std::atomic<bool> stopping_ = false;
    support::Latch stopped_{kThreads};
    std::vector<std::jthread> threads_;
};

}  // namespace soak
