#pragma once

#include <boost/shared_ptr.hpp>

#include "foundation/Export.hpp"
#include "foundation/msg_svc/exchange/Reply.hpp"
#include "foundation/msg_svc/exchange/Routing.hpp"
#include "foundation/serialization/ArchiveForm.hpp"
#include "foundation/tracelogger/TraceableObject.hpp"
#include "foundation/vellum/BaseMessage.hpp"

namespace foundation::msg_svc::exchange {

/// Something that one exchange asks of another. A derived class prints and compares its fields with
/// `FieldHelpers`, and needs a registered archive form to reach another process. Reading that form
/// must not wait for the big lock. Within one process the receiver gets the sender's very object.
class KXUTIL_EXPORT Message : public tracelogger::TraceableObject,
                              public vellum::common::serialization::BaseMessage {
public:
    /// Runs in the receiving process. Returns the reply, `Reply::defaultReply()` when there is
    /// nothing to say, or null after keeping a copy of `routing` to answer later. An exception
    /// reaches the sender as the message's failure.
    virtual ReplyPtr deliver(const Routing& routing) const = 0;

protected:
    Message() = default;

    /// For a class whose archive form has no element for this base, first thing when it is read:
    /// lets a reader that fails free it, as the base's own form would.
    void noteBeingRead() const noexcept;

private:
    KXUTIL_ARCHIVE_FORM()
};

using MessagePtr = boost::shared_ptr<const Message>;

}  // namespace foundation::msg_svc::exchange

KXUTIL_ARCHIVE_VERSION(foundation::msg_svc::exchange::Message, 1)
KXUTIL_ARCHIVE_KEY(foundation::msg_svc::exchange::Message)
