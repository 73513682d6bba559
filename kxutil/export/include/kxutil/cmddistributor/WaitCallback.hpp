#pragma once

#include "foundation/Export.hpp"

namespace kxutil::cmddistributor {

/// A service that plug-ins register with the service framework, to learn that a thread begins to
/// wait for a request of a local distributor, or for a cancel of one.
class KXUTIL_EXPORT WaitCallback {
public:
    virtual ~WaitCallback() = default;

    /// Runs on the waiting thread, so on several at once. What it throws leaves the wait.
    virtual void onWaitStart() = 0;
};

}  // namespace kxutil::cmddistributor
