#pragma once

#include "foundation/Export.hpp"

namespace kxutil::io {

/// Whether the feature flag "RichCommandWindow", which switches structured output on, is set. Any
/// thread may ask. The first call fixes the flag: changing it afterwards throws `std::logic_error`.
KXUTIL_EXPORT bool isRichCommandWindowFeatureEnabled();

}  // namespace kxutil::io
