#pragma once

/// The process's service framework and its plug-in bundles. Any thread may call.
///
/// Inside `foundation::`, write `::cppmicroservices::` for the namespace of the framework's types.

#include <memory>
#include <string>
#include <vector>

#include "cppmicroservices/Bundle.hpp"
#include "foundation/Export.hpp"

namespace foundation::cppmicroservices {

/// Takes no lock, and may be called while the process exits.
KXUTIL_EXPORT std::shared_ptr<::cppmicroservices::Framework> getFramework();

/// Loads the bundle `path`, given in native form without its ".so", and starts it unless it is
/// started already. A relative path is taken from the install path, never from the working
/// directory.
///
/// Returns the bundle, or nothing if there is no such file. Throws `std::runtime_error`, with the
/// loader's reason, for a file that is no working bundle; what its activator throws passes through.
/// After a failure the next call tries again.
KXUTIL_EXPORT std::vector<::cppmicroservices::Bundle> installAndStart(const std::u16string& path);

}  // namespace foundation::cppmicroservices
