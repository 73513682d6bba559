/*
 * Holds one process-wide flag, off at first, that threads share without a lock.
 */
#include "util/HotLinks.hpp"

#include <atomic>

namespace {

constinit std::atomic<bool> hotLinks{false};

}  // namespace

void utSetHotLinks(bool enabled) noexcept {
    hotLinks = enabled;
}

bool utGetHotLinks() noexcept {
    return hotLinks;
}
