#include <ostream>
#include <utility>

#include "foundation/serialization/DefineArchiveForm.hpp"
#include "kxutil/events/ConnectorPortEvent.hpp"
#include "kxutil/events/IqmPermissionsToRunChangedEvent.hpp"

namespace kxutil::utils {

using namespace foundation::serialization;
using foundation::msg_svc::eventmgr::BaseEvent;

ConnectorPortEvent::ConnectorPortEvent() : ConnectorPortEvent({}, {}, {}) {}

ConnectorPortEvent::ConnectorPortEvent(std::string port, std::string apiKey, std::string baseUrl)
    : BaseEvent(makeTypeInformation<ConnectorPortEvent>()),
      port_(std::move(port)),
      apiKey_(std::move(apiKey)),
      baseUrl_(std::move(baseUrl)) {}

BaseEvent* ConnectorPortEvent::clone() const {
    return new ConnectorPortEvent(*this);
}

template <class Archive>
void ConnectorPortEvent::serializeFields(Archive& archive, unsigned version) {
    field(archive, "ConnectorPortEvent", base_object<BaseEvent>(*this));
    if (version == 1) {
        field(archive, "port", port_);
        field(archive, "apikey", apiKey_);
        field(archive, "baseurl", baseUrl_);
    }
}
KXUTIL_DEFINE_ARCHIVE_FORM(ConnectorPortEvent)

IqmPermissionsToRunChangedEvent::IqmPermissionsToRunChangedEvent()
    : IqmPermissionsToRunChangedEvent(false) {}

IqmPermissionsToRunChangedEvent::IqmPermissionsToRunChangedEvent(bool allowedToRunAll)
    : BaseEvent(makeTypeInformation<IqmPermissionsToRunChangedEvent>()),
      allowedToRunAll_(allowedToRunAll) {}

bool IqmPermissionsToRunChangedEvent::operator==(
    const IqmPermissionsToRunChangedEvent& other) const {
    return BaseEvent::operator==(other) && allowedToRunAll_ == other.allowedToRunAll_;
}

IqmPermissionsToRunChangedEvent* IqmPermissionsToRunChangedEvent::clone() const {
    return new IqmPermissionsToRunChangedEvent(*this);
}

std::ostream& IqmPermissionsToRunChangedEvent::fillStream(std::ostream& out) const {
    return out << " permission to run all : " << allowedToRunAll_ << '\n' << std::flush;
}

template <class Archive>
void IqmPermissionsToRunChangedEvent::serializeFields(Archive& archive, unsigned version) {
    field(archive, "IqmPermissionsToRunChangedEvent", base_object<BaseEvent>(*this));
    if (version == 1) {
        field(archive, "allowedToRunAll", allowedToRunAll_);
    }
}
KXUTIL_DEFINE_ARCHIVE_FORM(IqmPermissionsToRunChangedEvent)

}  // namespace kxutil::utils

KXUTIL_REGISTER_ARCHIVE_CLASS(kxutil::utils::ConnectorPortEvent)
KXUTIL_REGISTER_ARCHIVE_CLASS(kxutil::utils::IqmPermissionsToRunChangedEvent)
