#pragma once

#include "foundation/Export.hpp"
#include "foundation/msg_svc/exchange/IDType.hpp"
#include "foundation/serialization/ArchiveForm.hpp"

namespace cmddistributor {

/// The base of whatever is raised on behalf of a running request. It carries the request's id, by
/// which the distributor finds the request's callbacks.
class KXUTIL_EXPORT RequestIdAdapter {
public:
    using IDType = foundation::msg_svc::exchange::IDType;

    /// Takes the active context's current request id: the null id outside any context, and before
    /// `setRequestId`.
    RequestIdAdapter();
    explicit RequestIdAdapter(const IDType& requestId) noexcept : requestId_(requestId) {}

    IDType getRequestId() const noexcept { return requestId_; }

    /// For the interpreter, on its context's thread: says which request is running now. Does
    /// nothing outside any context.
    static void setRequestId(const IDType& requestId);

private:
    KXUTIL_ARCHIVE_FORM()

    IDType requestId_;
};

}  // namespace cmddistributor

KXUTIL_ARCHIVE_VERSION(cmddistributor::RequestIdAdapter, 1)
KXUTIL_ARCHIVE_KEY(cmddistributor::RequestIdAdapter)
