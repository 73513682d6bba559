/*
 * Ends the process with a message on stderr, and makes type names readable.
 */
#include "foundation/core/diag/Diagnostics.hpp"

#include <cstdio>
#include <cstdlib>

#include <boost/core/demangle.hpp>

namespace foundation::core::diag {

void terminate(const char* message, const char* file, int line, const char* function) noexcept {
    std::fprintf(stderr, "%s:%d: in %s: %s\n", file, line, function, message);
    std::abort();
}

std::string detail::demangle_typeid_name(const char* name, bool qualified) {
    std::string readable = boost::core::demangle(name);
    // Looks only before the first '<', so a::B<c::D> is cut to B<c::D>; without a '<' the whole
    // name is searched.
    const auto lastScope = readable.rfind("::", readable.find('<'));
    if (!qualified && lastScope != std::string::npos) {
        readable.erase(0, lastScope + 2);
    }
    return readable;
}

}  // namespace foundation::core::diag
