#include "foundation/serialization/DefineArchiveForm.hpp"
#include "kxutil/events/PreShutdownEvent.hpp"
#include "kxutil/events/QVMShutdownEvent.hpp"

namespace kxutil {

using namespace foundation::serialization;
using foundation::msg_svc::eventmgr::BaseEvent;

namespace qvmshutdown {

PreShutdownEvent::PreShutdownEvent() : PreShutdownEvent(makeTypeInformation<PreShutdownEvent>()) {}

PreShutdownEvent::PreShutdownEvent(const TypeInformationPtr& typeInformation)
    : BaseEvent(typeInformation) {}

BaseEvent* PreShutdownEvent::clone() const {
    return new PreShutdownEvent(*this);
}

}  // namespace qvmshutdown

namespace eventmgr {

QVMShutdownEvent::QVMShutdownEvent() : QVMShutdownEvent(makeTypeInformation<QVMShutdownEvent>()) {}

QVMShutdownEvent::QVMShutdownEvent(const TypeInformationPtr& typeInformation)
    : ShutdownEvent(typeInformation) {}

BaseEvent* QVMShutdownEvent::clone() const {
    return new QVMShutdownEvent(*this);
}

template <class Archive>
void QVMShutdownEvent::serializeFields(Archive& archive, unsigned /*version*/) {
    field(archive, "ShutdownEvent", base_object<ShutdownEvent>(*this));
}
KXUTIL_DEFINE_ARCHIVE_FORM(QVMShutdownEvent)

}  // namespace eventmgr
}  // namespace kxutil

KXUTIL_REGISTER_ARCHIVE_CLASS(kxutil::eventmgr::QVMShutdownEvent)
