#pragma once

#include "foundation/Export.hpp"

namespace cmddistributor {

/// The base of what a request hands to the interpreter's coalescer, which may merge it with other
/// queued requests. The library only carries it, and only within the process.
class KXUTIL_EXPORT CoalesceableData {
public:
    virtual ~CoalesceableData() = default;
};

}  // namespace cmddistributor
