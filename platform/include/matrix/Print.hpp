#pragma once

#include "foundation/Export.hpp"

/// Formatted output to the console, which is the process's standard output. Any thread may call it.
KXUTIL_EXPORT int utPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
