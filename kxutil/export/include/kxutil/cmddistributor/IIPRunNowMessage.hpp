#pragma once

/// An interpreter's thread that waits for a request in its own queue would wait for ever. The
/// distributor recognises such a thread by one function of the interpreter, and has another run the
/// request on the spot. Any thread may install them.

#include <ostream>

#include "foundation/Export.hpp"
#include "foundation/msg_svc/exchange/IDType.hpp"
#include "foundation/msg_svc/exchange/Message.hpp"
#include "foundation/serialization/ArchiveForm.hpp"
#include "kxutil/core/ContextIDs.hpp"

namespace cmddistributor {

/// Asks an interpreter to run a queued request at once, with the function given to
/// `setRunNowFuncPtr`. The answer is the default reply in any case.
class KXUTIL_EXPORT IIPRunNowMessage : public foundation::msg_svc::exchange::Message {
public:
    using IDType = foundation::msg_svc::exchange::IDType;

    explicit IIPRunNowMessage(const IDType& id) : id_(id) {}

    const IDType& getID() const { return id_; }

    foundation::msg_svc::exchange::ReplyPtr deliver(
        const foundation::msg_svc::exchange::Routing& routing) const override;

    std::ostream& toString(std::ostream& out, int indent) const override;

protected:
    bool protectedEquals(const BaseMessage& other) const override;

private:
    KXUTIL_ARCHIVE_FORM()

    IIPRunNowMessage() = default;

    IDType id_ = IDType::null();
};

using RunNowFuncPtr = void (*)(const foundation::msg_svc::exchange::IDType& id);

/// Whether the calling thread is the one that runs the requests of `context`.
using IsRunNowThreadFuncPtr = bool (*)(const kxutil::contextmgr::QcrID& context);

/// The first function stays for the life of the process; later ones are ignored.
KXUTIL_EXPORT void setRunNowFuncPtr(RunNowFuncPtr runNow);

/// Each call replaces the function; null removes it.
KXUTIL_EXPORT void setIsRunNowThreadFuncPtr(IsRunNowThreadFuncPtr isRunNowThread);

}  // namespace cmddistributor

KXUTIL_ARCHIVE_VERSION(cmddistributor::IIPRunNowMessage, 1)
KXUTIL_ARCHIVE_KEY(cmddistributor::IIPRunNowMessage)
