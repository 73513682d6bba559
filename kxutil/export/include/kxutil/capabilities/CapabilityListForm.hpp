#pragma once

/// The archive form of a capability set: the names of its members. Reading an unknown name throws
/// `std::out_of_range`, and leaves the target unchanged.

#include "capabilities/CapabilityList.hpp"
#include "foundation/serialization/ArchiveForm.hpp"

KXUTIL_FREE_ARCHIVE_FORM(::capabilities::CapabilityList)
