/*
 * Captures the request id of the current context when an adapter is built, and archives it. The id
 * lives in a context slot that `setRequestId` fills; without an active context, setting does
 * nothing and a new adapter gets the null id.
 */
#include "kxutil/core/RequestIdAdapter.hpp"

#include "foundation/serialization/DefineArchiveForm.hpp"
#include "foundation/usm/Slot.hpp"

namespace cmddistributor {
namespace {

using foundation::msg_svc::exchange::IDType;
using foundation::serialization::field;
using foundation::usm::isContextActive;

// Only a tag: it keeps this slot apart from others that hold an IDType.
struct ScopedRequestId {};

// Returns a reference into the slot, so assigning to it changes the stored id. The first use
// creates it as null.
IDType& currentRequestId() {
    return foundation::usm::Slot<IDType, ScopedRequestId>::findOrCreate(IDType::null());
}

}  // namespace

RequestIdAdapter::RequestIdAdapter()
    : requestId_(isContextActive() ? currentRequestId() : IDType::null()) {}

void RequestIdAdapter::setRequestId(const IDType& requestId) {
    if (isContextActive()) {
        currentRequestId() = requestId;
    }
}

template <class Archive>
void RequestIdAdapter::serializeFields(Archive& archive, unsigned /*version*/) {
    field(archive, "requestId", requestId_);
}
KXUTIL_DEFINE_ARCHIVE_FORM(RequestIdAdapter)

}  // namespace cmddistributor

KXUTIL_REGISTER_ARCHIVE_CLASS(cmddistributor::RequestIdAdapter)
