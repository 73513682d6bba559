#pragma once

/// Where an interpreter is to stop and enter its debugger. Plain values.
///
/// Version 0 of their archive forms has no fields, and loading it leaves the target as it was.

#include <compare>
#include <cstdint>
#include <string>

#include "foundation/Export.hpp"
#include "foundation/serialization/ArchiveForm.hpp"

namespace DunMarrow::lxe {

/// Stops before a line of a file runs.
struct KXUTIL_EXPORT LineBreakpoint {
    std::string file;       ///< UTF-8, as the interpreter names it in stack frames
    std::int32_t line = 0;  ///< the first line is 1

    auto operator<=>(const LineBreakpoint&) const = default;

private:
    KXUTIL_ARCHIVE_FORM()
};

/// Stops wherever a condition arises.
struct KXUTIL_EXPORT GlobalBreakpoint {
    /// Other values are carried unchanged, for the interpreter to accept or refuse.
    enum class Condition : std::int32_t { AnyError = 0 };

    Condition condition = Condition::AnyError;

    auto operator<=>(const GlobalBreakpoint&) const = default;

private:
    KXUTIL_ARCHIVE_FORM()
};

}  // namespace DunMarrow::lxe

KXUTIL_ARCHIVE_VERSION(DunMarrow::lxe::LineBreakpoint, 1)
KXUTIL_ARCHIVE_VERSION(DunMarrow::lxe::GlobalBreakpoint, 1)
