#pragma once

/// What `requireCapabilities` throws. Catch `UnsupportedCapability` for the sets, `IMsgIDException`
/// for the message, or `MissingCapability<Tag>` for one capability alone.

#include <stdexcept>

#include "capabilities/CapabilityList.hpp"
#include "foundation/Export.hpp"
#include "foundation/core/except/MsgIDException.hpp"

namespace kxutil::capabilities_api {

namespace detail {

/// A standard error with an empty text, for a class whose text comes from elsewhere.
struct KXUTIL_EXPORT runtime_error : std::runtime_error {
    runtime_error() : std::runtime_error("") {}
};

}  // namespace detail

class KXUTIL_EXPORT UnsupportedCapability : public detail::runtime_error {
public:
    UnsupportedCapability(capabilities::CapabilityList available,
                          capabilities::CapabilityList required)
        : available_(available), required_(required) {}

    /// What was in force at the time of the check.
    const capabilities::CapabilityList& getAvailableCapabilities() const { return available_; }

    /// All that the caller required, and the part of it that was missing.
    const capabilities::CapabilityList& getRequiredCapabilities() const { return required_; }
    capabilities::CapabilityList getUnsatisfiedCapabilities() const {
        return required_ & ~available_;
    }

private:
    capabilities::CapabilityList available_;
    capabilities::CapabilityList required_;
};

template <class Tag>
using MissingCapability = foundation::core::except::Exception<Tag, UnsupportedCapability>;

}  // namespace kxutil::capabilities_api

/// The tags, each named as its message in the catalogue "KORVAN:services".
namespace KORVAN::services {

using foundation::core::except::MessageTag;

struct KXUTIL_EXPORT MissingRequiredCapability_InteractiveCommandLine : MessageTag {};
struct KXUTIL_EXPORT MissingRequiredCapability_Swing : MessageTag {};
struct KXUTIL_EXPORT MissingRequiredCapability_ComplexSwing : MessageTag {};
struct KXUTIL_EXPORT MissingRequiredCapability_LocalClient : MessageTag {};
struct KXUTIL_EXPORT MissingRequiredCapability_WebWindow : MessageTag {};
struct KXUTIL_EXPORT MissingRequiredCapability_ModalDialogs : MessageTag {};
struct KXUTIL_EXPORT MissingRequiredCapability_Debugging : MessageTag {};

/// For capabilities that have no message of their own.
struct KXUTIL_EXPORT MissingRequiredCapability : MessageTag {};

}  // namespace KORVAN::services
