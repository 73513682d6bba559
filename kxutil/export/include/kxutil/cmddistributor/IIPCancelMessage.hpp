#pragma once

#include <cstdint>
#include <ostream>

#include <boost/smart_ptr/shared_ptr.hpp>

#include "foundation/Export.hpp"
#include "foundation/msg_svc/exchange/IDType.hpp"
#include "foundation/msg_svc/exchange/Message.hpp"
#include "foundation/msg_svc/exchange/Reply.hpp"
#include "foundation/serialization/ArchiveForm.hpp"

namespace boost {
template <class T>
class promise;
}

namespace cmddistributor {

/// Asks an interpreter to give up a request. The receiving process answers with the function given
/// to `setCancelFuncPtr`; without one the answer is `IIPCancelReply::NOT_FOUND`. It goes on the
/// `unordered` queue, so that no delivery in progress holds it up. It never changes, so any thread
/// may read it.
class KXUTIL_EXPORT IIPCancelMessage : public foundation::msg_svc::exchange::Message {
public:
    using IDType = foundation::msg_svc::exchange::IDType;

    IIPCancelMessage(const IDType& id, bool evenIfRunning)
        : id_(id), evenIfRunning_(evenIfRunning) {}

    const IDType& getID() const { return id_; }

    /// Whether a request that has started is to be interrupted.
    bool getEvenIfRunning() const { return evenIfRunning_; }

    foundation::msg_svc::exchange::ReplyPtr deliver(
        const foundation::msg_svc::exchange::Routing& routing) const override;

    std::ostream& toString(std::ostream& out, int indent) const override;

protected:
    bool protectedEquals(const BaseMessage& other) const override;

private:
    KXUTIL_ARCHIVE_FORM()

    IIPCancelMessage() = default;

    IDType id_ = IDType::null();
    bool evenIfRunning_ = false;
};

/// What became of a cancel.
class KXUTIL_EXPORT IIPCancelReply : public foundation::msg_svc::exchange::Reply {
public:
    /// The numbers are those of `CmdDistributor::CancelStatus`. Others are carried unchanged.
    enum CancelStatus : std::int32_t {
        NOT_FOUND = 0,      ///< there was nothing to act on
        NOT_CANCELLED = 1,  ///< the request runs, or ran, to its end
        CANCELLED = 2,      ///< it is discarded, and never runs
        INTERRUPTED = 3,    ///< it is told to stop, and its result will say whether it did
    };

    explicit IIPCancelReply(CancelStatus status) : status_(status) {}

    CancelStatus getStatus() const { return status_; }

    /// The continuation of a cancel message. A null `reply` gives the promise a null value, and a
    /// reply of another class gives it `std::bad_cast`.
    static void assignToPromise(
        const boost::shared_ptr<boost::promise<boost::shared_ptr<const IIPCancelReply>>>& promise,
        const foundation::msg_svc::exchange::ReplyPtr& reply);

    std::ostream& toString(std::ostream& out, int indent) const override;

protected:
    bool protectedEquals(const Reply& other) const override;

private:
    KXUTIL_ARCHIVE_FORM()

    IIPCancelReply() = default;

    CancelStatus status_ = NOT_FOUND;
};

/// Cancels a request and answers with an `IIPCancelReply`, or with null when there is nothing to
/// cancel, which the sender sees as a null reply. It may run on several threads at once.
using CancelFuncPtr = foundation::msg_svc::exchange::ReplyPtr (*)(
    const foundation::msg_svc::exchange::IDType& id, bool evenIfRunning);

/// The first function stays for the life of the process; later ones are ignored. Any thread.
KXUTIL_EXPORT void setCancelFuncPtr(CancelFuncPtr cancel);

}  // namespace cmddistributor

KXUTIL_ARCHIVE_VERSION(cmddistributor::IIPCancelMessage, 1)
KXUTIL_ARCHIVE_KEY(cmddistributor::IIPCancelMessage)
KXUTIL_ARCHIVE_VERSION(cmddistributor::IIPCancelReply, 1)
KXUTIL_ARCHIVE_KEY(cmddistributor::IIPCancelReply)
