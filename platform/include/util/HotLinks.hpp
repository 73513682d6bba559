#pragma once

#include "foundation/Export.hpp"

/// Whether the code that formats text for the command window may put hot links into it. One switch
/// for the process, off at first; any thread may use it.
KXUTIL_EXPORT void utSetHotLinks(bool enabled) noexcept;
KXUTIL_EXPORT bool utGetHotLinks() noexcept;
