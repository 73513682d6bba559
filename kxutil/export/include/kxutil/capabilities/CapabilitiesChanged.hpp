#pragma once

#include <iosfwd>

#include "capabilities/CapabilityList.hpp"
#include "foundation/Export.hpp"
#include "foundation/msg_svc/eventmgr/BaseEvent.hpp"

namespace kxutil::capabilities_api {

/// The capability sets of an execution instance after a change. Immutable. The sets take no part
/// in equality.
///
/// The class has an archive form and an export key, but whoever sends it through a base pointer
/// registers it, with `KXUTIL_REGISTER_ARCHIVE_CLASS`.
class KXUTIL_EXPORT CapabilitiesChanged : public foundation::msg_svc::eventmgr::BaseEvent,
                                          public foundation::msg_svc::eventmgr::LatchingEvent,
                                          public foundation::msg_svc::eventmgr::NoUserEventTags {
public:
    using Traits = EventTraits<CapabilitiesChanged, BaseEvent,
                               "::kxutil::capabilities_api::CapabilitiesChanged">;
    using CapabilityList = capabilities::CapabilityList;

    CapabilitiesChanged(CapabilityList previous, CapabilityList qvm, CapabilityList client,
                        CapabilityList request);

    CapabilityList getQvmCapabilities() const { return qvm_; }
    CapabilityList getClientCapabilities() const { return client_; }
    CapabilityList getRequestCapabilities() const { return request_; }

    /// What is in force now.
    CapabilityList getCapabilities() const { return qvm_ & client_ & request_; }

    /// What was in force before. It does not travel: an event read from an archive has the full
    /// set.
    CapabilityList getPreviousCapabilities() const { return previous_; }

    CapabilitiesChanged* clone() const override;
    std::ostream& fillStream(std::ostream& out) const override;

private:
    CapabilitiesChanged();
    KXUTIL_ARCHIVE_FORM()

    CapabilityList previous_;
    CapabilityList qvm_;
    CapabilityList client_;
    CapabilityList request_;
};

}  // namespace kxutil::capabilities_api

KXUTIL_ARCHIVE_KEY(kxutil::capabilities_api::CapabilitiesChanged)
