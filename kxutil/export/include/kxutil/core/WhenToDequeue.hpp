#pragma once

#include <string>

#include "foundation/Export.hpp"

namespace kxutil::cmddistributor::WhenToDequeue {

/// The point at which the interpreter may take a request from its queue.
enum WhenToDequeue : int {
    DEQUEUE_UNKNOWN = 0,
    DEQUEUE_AT_PPE = 1,  ///< even between the statements of a running command
    DEQUEUE_AT_PAUSE = 2,
    DEQUEUE_AT_PROMPT = 3,
    DEQUEUE_AT_NON_DEBUG_PROMPT = 4,
    DEQUEUE_AT_DEBUG_PROMPT = 5,
    DEQUEUE_AT_IDLE = 6,
    DEQUEUE_AT_BOOTSTRAP = 7,
};

/// Between an enumerator and its name. Both throw `std::invalid_argument` for anything else. Any
/// thread may call.
KXUTIL_EXPORT std::string toString(WhenToDequeue mode);
KXUTIL_EXPORT WhenToDequeue toWhenToDequeue(const std::string& name);

}  // namespace kxutil::cmddistributor::WhenToDequeue
