#include "kxutil/events/FlushMessage.hpp"

#include "foundation/serialization/DefineArchiveForm.hpp"

namespace kxutil::eventmgr::detail {

namespace service = foundation::msg_svc::eventmgr;
using namespace foundation::serialization;

FlushMessage::FlushMessage() : service::detail::FlushMessage(service::SessionEmId, false) {}

template <class Archive>
void FlushMessage::serializeFields(Archive& archive, unsigned version) {
    if (version == 1) {
        // The class name with dots, since an XML archive refuses colons in the name of an item.
        field(archive, "kxutil.eventmgr.detail.FlushMessage",
              base_object<service::detail::FlushMessage>(*this));
    }
}
KXUTIL_DEFINE_ARCHIVE_FORM(FlushMessage)

}  // namespace kxutil::eventmgr::detail

KXUTIL_REGISTER_ARCHIVE_CLASS(kxutil::eventmgr::detail::FlushMessage)
