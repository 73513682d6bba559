#pragma once

#include <ostream>

#include "foundation/Export.hpp"
#include "foundation/msg_svc/eventmgr/EmID.hpp"
#include "foundation/msg_svc/exchange/Message.hpp"
#include "foundation/serialization/ArchiveForm.hpp"

namespace foundation::msg_svc::eventmgr::detail {

/// Flushes an event manager of the receiving process, and answers with the default reply.
class KXUTIL_EXPORT FlushMessage : public exchange::Message {
public:
    /// `fromRemoteMgr` tells whether a remote manager's `flush` sent it.
    FlushMessage(EmID id, bool fromRemoteMgr) noexcept : id_(id), fromRemoteMgr_(fromRemoteMgr) {}

    EmID getEmID() const noexcept { return id_; }
    bool isFromRemoteMgr() const noexcept { return fromRemoteMgr_; }

    exchange::ReplyPtr deliver(const exchange::Routing& routing) const override;
    std::ostream& toString(std::ostream& out, int indent) const override;

protected:
    bool protectedEquals(const BaseMessage& other) const override;

private:
    FlushMessage() = default;
    KXUTIL_ARCHIVE_FORM()

    EmID id_ = SessionEmId;
    bool fromRemoteMgr_ = false;
};

}  // namespace foundation::msg_svc::eventmgr::detail

KXUTIL_ARCHIVE_VERSION(foundation::msg_svc::eventmgr::detail::FlushMessage, 1)
KXUTIL_ARCHIVE_KEY(foundation::msg_svc::eventmgr::detail::FlushMessage)
