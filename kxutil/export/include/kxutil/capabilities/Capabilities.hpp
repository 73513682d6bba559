#pragma once

/// What the calling execution instance may do. It keeps three sets: what it supports itself, what
/// its client supports, and what the running request may use. Each is full until it is stored, and
/// the capabilities in force are those in all three.
///
/// Any thread may call; changes made at the same moment may interleave.

#include "capabilities/CapabilityList.hpp"
#include "foundation/Export.hpp"

namespace kxutil::capabilities_api {

KXUTIL_EXPORT capabilities::CapabilityList getCurrentCapabilities();

/// Those of `required` that are not in force.
KXUTIL_EXPORT capabilities::CapabilityList getUnsatisfiedCapabilities(
    const capabilities::CapabilityList& required);

/// Throws a `MissingCapability` (see UnsupportedCapability.hpp) for the lowest of `required` that
/// is not in force.
KXUTIL_EXPORT void requireCapabilities(const capabilities::CapabilityList& required);

/// For the host of an instance. A change is stored and then published as a `CapabilitiesChanged`,
/// on the calling thread, if the instance has an active event manager. It stays stored if
/// publishing throws.
namespace management {

/// Starts afresh: the other two sets become full. It always publishes, and reports the full set as
/// the previous one.
KXUTIL_EXPORT void setQVMCapabilities(capabilities::CapabilityList qvm);

/// These two return the set that they replace, and publish only if it differs.
KXUTIL_EXPORT capabilities::CapabilityList fetchAndStoreCapabilities(
    capabilities::CapabilityList request);
KXUTIL_EXPORT capabilities::CapabilityList fetchAndStoreClientCapabilities(
    capabilities::CapabilityList client);

KXUTIL_EXPORT capabilities::CapabilityList fetchClientCapabilities();
KXUTIL_EXPORT capabilities::CapabilityList fetchQVMCapabilities();

}  // namespace management

namespace meta {

/// `InteractiveCommandLine` and `ModalDialogs`.
KXUTIL_EXPORT capabilities::CapabilityList getInteractiveCapabilities();

/// Whether at least one of them is in force.
KXUTIL_EXPORT bool hasInteractiveCapabilities();

}  // namespace meta
}  // namespace kxutil::capabilities_api
