#pragma once

#include <cstdint>

namespace kxutil::io {

/// The stream that a piece of text belongs to. The command window has one sink for `OUTPUT` and
/// one for every other value.
enum StreamTypeEnum : std::int32_t {
    OUTPUT = 0,
    ERROR = 1,
    GENERIC_STREAM = 2,
};

}  // namespace kxutil::io
