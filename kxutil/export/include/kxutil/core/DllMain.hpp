#pragma once

#include "foundation/Export.hpp"

namespace kxutil {

/// The `reason` for which the library is about to go away.
inline constexpr unsigned long kProcessDetach = 0;

}  // namespace kxutil

/// The library's entry, which it calls itself as it goes away. On `kProcessDetach` it tells the
/// message service whether the whole process is ending (`reserved` is not null) or only the library
/// is being unloaded. Always returns 1.
extern "C" KXUTIL_EXPORT int DllMain(void* module, unsigned long reason, void* reserved);
