#pragma once

#include <string>

#include "foundation/Export.hpp"

namespace kxutil::PnP {

/// ASCII text as UTF-16. A byte outside ASCII becomes U+FFFD. Any thread may call.
KXUTIL_EXPORT std::u16string convertToUString(const std::string& text);

}  // namespace kxutil::PnP
