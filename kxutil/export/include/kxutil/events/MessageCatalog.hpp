#pragma once

#include <string>
#include <vector>

#include "foundation/Export.hpp"

namespace kxutil::utils {

/// Tells the message catalogue where its texts lie: first in the locations that the environment
/// variable `KORVAN_ADDITIONAL_RESOURCE_LOCATIONS` lists, with ";" between them, then in
/// `locations`, and last under the install path.
///
/// Only the first call of a process that returns has any effect. Any thread may call.
KXUTIL_EXPORT void initMessageCatalog(const std::vector<std::u16string>& locations);

}  // namespace kxutil::utils
