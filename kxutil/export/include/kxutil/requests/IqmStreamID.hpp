#pragma once

#include <cstdint>

namespace cmddistributor {

/// The interpreter's stream that a request belongs to. Other values are carried unchanged.
enum IqmStreamID : std::int32_t {
    DEFAULT_STREAM = -2,
};

}  // namespace cmddistributor
