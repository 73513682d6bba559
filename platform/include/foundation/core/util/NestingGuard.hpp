#pragma once

#include "foundation/Export.hpp"

namespace foundation::core::util {

/// Bounds a recursion over nested data, so that absurd input ends in an error and not in a stack
/// overflow. Make one at each level; all the guards of a thread count together.
class KXUTIL_EXPORT NestingGuard {
public:
    static constexpr int kMaxDepth = 256;

    /// Throws `std::runtime_error`, naming `what` is nested, beyond `kMaxDepth` levels.
    explicit NestingGuard(const char* what);
    ~NestingGuard();
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
};

}  // namespace foundation::core::util
