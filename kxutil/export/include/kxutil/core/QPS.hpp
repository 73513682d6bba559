#pragma once

#include "foundation/Export.hpp"

namespace cmddistributor {

/// Whether the process is running under QPS: false until `setQPSRunning` says so. Any thread.
KXUTIL_EXPORT bool ifRunningQPS();
KXUTIL_EXPORT void setQPSRunning(bool running);

}  // namespace cmddistributor
