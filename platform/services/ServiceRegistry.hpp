#pragma once

#include "cppmicroservices/BundleContext.hpp"

namespace cppmicroservices::detail {

/// Withdraws every service that was registered through the context of that bundle.
void unregisterServicesOf(long bundleId);

}  // namespace cppmicroservices::detail
