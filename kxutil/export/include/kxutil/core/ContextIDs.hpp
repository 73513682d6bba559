#pragma once

/// The identifiers of where work runs: a runtime context and an execution instance. They are plain
/// values, and the constants are fixed when the library is loaded, so any thread may use them.
/// `ContextRegistry.hpp` tells which ones the caller is in.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>

#include "foundation/Export.hpp"
#include "foundation/serialization/ArchiveForm.hpp"

namespace kxutil::contextmgr {

/// Names a runtime context, the unit that a command distributor serves. It has no archive form:
/// messages carry its number.
struct QcrID {
    std::int32_t value = -3;

    constexpr QcrID() = default;
    constexpr explicit QcrID(std::int32_t number) : value(number) {}
    auto operator<=>(const QcrID&) const = default;
};

/// Names an execution instance, the scope of per-context storage.
struct KXUTIL_EXPORT QvmID {
    std::uint64_t value = 0;

    constexpr QvmID() = default;
    constexpr explicit QvmID(std::uint64_t number) : value(number) {}
    auto operator<=>(const QvmID&) const = default;

private:
    KXUTIL_ARCHIVE_FORM()
};

/// An identifier made without a number is the undefined one.
KXUTIL_EXPORT extern const QcrID UndefinedQcrID;
KXUTIL_EXPORT extern const QcrID GroundQcrID;
KXUTIL_EXPORT extern const QcrID BlessedQcrID;  ///< the first context that can run requests
KXUTIL_EXPORT extern const QvmID UndefinedQvmID;
KXUTIL_EXPORT extern const QvmID BlessedQvmID;

KXUTIL_EXPORT std::ostream& operator<<(std::ostream& out, QcrID id);
KXUTIL_EXPORT std::ostream& operator<<(std::ostream& out, QvmID id);

}  // namespace kxutil::contextmgr

template <>
struct std::hash<kxutil::contextmgr::QcrID> {
    std::size_t operator()(kxutil::contextmgr::QcrID id) const noexcept {
        return std::hash<std::int32_t>{}(id.value);
    }
};

template <>
struct std::hash<kxutil::contextmgr::QvmID> {
    std::size_t operator()(kxutil::contextmgr::QvmID id) const noexcept { return id.value; }
};

KXUTIL_ARCHIVE_VERSION(kxutil::contextmgr::QvmID, 1)
