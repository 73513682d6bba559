#pragma once

#include <boost/optional/optional.hpp>

#include "foundation/Export.hpp"
#include "kxutil/core/ContextIDs.hpp"

/// Which context the caller is in. An execution instance records its identifiers while it is
/// active; threads outside any instance get process-wide defaults. Any thread may call.
namespace kxutil::contextmgr::ContextRegistry {

/// The active instance's identifier, or the default. These two throw `std::logic_error` in an
/// instance that has not called `setIDs`.
KXUTIL_EXPORT QcrID getQcrID();
KXUTIL_EXPORT QvmID getQvmID();

/// As `getQcrID`, but empty where that throws.
KXUTIL_EXPORT boost::optional<QcrID> getQcrIDIfQcrActive();

/// Empty outside any instance, whatever the default, and before `setIDs`.
KXUTIL_EXPORT boost::optional<QvmID> getActiveQvmID();

/// `UndefinedQcrID` for anything below `BlessedQcrID`, otherwise `id`.
KXUTIL_EXPORT QcrID getEffectiveQcrID(const QcrID& id);

KXUTIL_EXPORT void setIDs(QcrID qcr, QvmID qvm);

/// The defaults start undefined. A concurrent reader may see the new `qcr` with the old `qvm`.
KXUTIL_EXPORT void setDefaultIDs(QcrID qcr, QvmID qvm);

}  // namespace kxutil::contextmgr::ContextRegistry
