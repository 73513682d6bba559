/*
 * Defines the event that reports a change of capabilities: its construction, copying, printing and
 * archive form. The event archives its base and then three sets, and a set is archived as a list
 * of names.
 */
#include "kxutil/capabilities/CapabilitiesChanged.hpp"

#include <ostream>
#include <string>
#include <vector>

#include <boost/serialization/vector.hpp>

#include "foundation/serialization/DefineArchiveForm.hpp"
#include "kxutil/capabilities/CapabilityListForm.hpp"

namespace kxutil::capabilities_api {
namespace {

using namespace foundation::serialization;
using foundation::msg_svc::eventmgr::BaseEvent;

// Makes the export key and the cast to the base known on load, without making any serializer.
[[maybe_unused]] const auto& castToBase =
    boost::serialization::void_cast_register<CapabilitiesChanged, BaseEvent>();

// Serves both directions. When saving, the names come from the list and are written; when loading,
// `field` overwrites them and the list is rebuilt from what was read.
template <class Archive>
void serializeNames(Archive& archive, capabilities::CapabilityList& list) {
    std::vector<std::string> names = list.toStringVector();
    field(archive, "capabilityList", names);
    if constexpr (isLoading<Archive>) {
        list = capabilities::CapabilityList::fromStringVector(names);
    }
}

}  // namespace

// Starts with a full previous set and three empty ones. Loading fills in the three but not
// `previous_`, which is not archived.
CapabilitiesChanged::CapabilitiesChanged() : CapabilitiesChanged(~CapabilityList(), {}, {}, {}) {}

CapabilitiesChanged::CapabilitiesChanged(CapabilityList previous, CapabilityList qvm,
                                         CapabilityList client, CapabilityList request)
    : BaseEvent(makeTypeInformation<CapabilitiesChanged>()),
      previous_(previous),
      qvm_(qvm),
      client_(client),
      request_(request) {}

CapabilitiesChanged* CapabilitiesChanged::clone() const {
    // The caller owns the copy.
    return new CapabilitiesChanged(*this);
}

std::ostream& CapabilitiesChanged::fillStream(std::ostream& out) const {
    out << "qvm: " << qvm_.toString() << "; client: " << client_.toString()
        << "; request: " << request_.toString() << '\n';
    return BaseEvent::fillStream(out);
}

template <class Archive>
void CapabilitiesChanged::serializeFields(Archive& archive, unsigned /*version*/) {
    // Saving and loading share this sequence, so a changed name or order also changes which
    // archives can be read.
    field(archive, "BaseEvent", base_object<BaseEvent>(*this));
    field(archive, "qvm", qvm_);
    field(archive, "client", client_);
    field(archive, "request", request_);
}
KXUTIL_DEFINE_ARCHIVE_FORM(CapabilitiesChanged)

}  // namespace kxutil::capabilities_api

KXUTIL_DEFINE_FREE_ARCHIVE_FORM(::capabilities::CapabilityList,
                                kxutil::capabilities_api::serializeNames)
