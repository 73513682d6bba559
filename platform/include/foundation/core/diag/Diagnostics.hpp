#pragma once

#include <string>

#include "foundation/Export.hpp"

namespace foundation::core::diag {

/// Ends the process over a broken invariant, after saying on standard error what and where.
[[noreturn]] KXUTIL_EXPORT void terminate(const char* message, const char* file = __builtin_FILE(),
                                          int line = __builtin_LINE(),
                                          const char* function = __builtin_FUNCTION()) noexcept;

namespace detail {

/// The readable form of a `std::type_info::name`, with its namespaces if `qualified`.
KXUTIL_EXPORT std::string demangle_typeid_name(const char* name, bool qualified);

}  // namespace detail
}  // namespace foundation::core::diag

/// Checks an invariant of our own, in every build. Bad input gets an exception instead.
#define KXUTIL_ASSERT(condition) \
    ((condition) ? void() : ::foundation::core::diag::terminate("assertion failed: " #condition))
