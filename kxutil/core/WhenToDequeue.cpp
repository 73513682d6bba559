#include "kxutil/core/WhenToDequeue.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace kxutil::cmddistributor::WhenToDequeue {
namespace {

constexpr std::array kNames{
    "DEQUEUE_UNKNOWN",
    "DEQUEUE_AT_PPE",
    "DEQUEUE_AT_PAUSE",
    "DEQUEUE_AT_PROMPT",
    "DEQUEUE_AT_NON_DEBUG_PROMPT",
    "DEQUEUE_AT_DEBUG_PROMPT",
    "DEQUEUE_AT_IDLE",
    "DEQUEUE_AT_BOOTSTRAP",
};

[[noreturn]] void refuse(const std::string& mode) {
    throw std::invalid_argument("dequeueMode: " + mode + " is invalid");
}

}  // namespace

std::string toString(WhenToDequeue mode) {
    if (static_cast<unsigned>(mode) >= kNames.size()) {
        refuse(std::to_string(mode));
    }
    return kNames[mode];
}

WhenToDequeue toWhenToDequeue(const std::string& name) {
    const auto* found = std::find(kNames.begin(), kNames.end(), name);
    if (found == kNames.end()) {
        refuse(name);
    }
    return static_cast<WhenToDequeue>(found - kNames.begin());
}

}  // namespace kxutil::cmddistributor::WhenToDequeue
