#pragma once

#include <cstdint>

namespace kxutil::cmddistributor {

/// How a request ended. Other values are carried unchanged.
enum inExecutionStatus : std::int32_t {
    EXECUTION_SUCCEEDED = 0,
    EXECUTION_FAILED = 2,          ///< the request's own error
    EXECUTION_INTERRUPTED = 4,     ///< stopped while running, by a cancel or its time limit
    EXECUTION_INTERNAL_ERROR = 5,  ///< the request or its result did not get through
};

}  // namespace kxutil::cmddistributor
