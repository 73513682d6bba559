/*
 * Keeps one flag for the whole program, initially false; being atomic, it can be set and read from
 * different threads.
 */
#include "kxutil/core/QPS.hpp"

#include <atomic>

namespace cmddistributor {
namespace {

std::atomic<bool> runningQPS{false};

}  // namespace

bool ifRunningQPS() {
    return runningQPS;
}

void setQPSRunning(bool running) {
    runningQPS = running;
}

}  // namespace cmddistributor
