#include "kxutil/cmddistributor/IIPCancelMessage.hpp"

#include <atomic>

#include <boost/smart_ptr/make_shared_object.hpp>

#include "core/TypedReply.hpp"
#include "foundation/serialization/DefineArchiveForm.hpp"

namespace cmddistributor {

using namespace foundation::serialization;
using foundation::msg_svc::exchange::ReplyPtr;
using foundation::msg_svc::exchange::Routing;

namespace {

constinit std::atomic<CancelFuncPtr> cancelHook = nullptr;

}  // namespace

void setCancelFuncPtr(CancelFuncPtr cancel) {
    CancelFuncPtr none = nullptr;
    cancelHook.compare_exchange_strong(none, cancel);
}

ReplyPtr IIPCancelMessage::deliver(const Routing& routing) const {
    if (const CancelFuncPtr cancel = cancelHook.load()) {
        ReplyPtr reply = cancel(id_, evenIfRunning_);
        if (reply == nullptr) {
            // The hook has no way to answer later: its null says that there is nothing to cancel.
            routing.reply(nullptr);
        }
        return reply;
    }
    return boost::make_shared<IIPCancelReply>(IIPCancelReply::NOT_FOUND);
}

std::ostream& IIPCancelMessage::toString(std::ostream& out, int indent) const {
    Message::toString(out, indent);
    printField(out, indent, "IIPID: ", id_);
    return printField(out, indent, "INTERRUPT: ", evenIfRunning_);
}

bool IIPCancelMessage::protectedEquals(const BaseMessage& other) const {
    return Message::protectedEquals(other) &&
           sameFields(*this, other, &IIPCancelMessage::id_, &IIPCancelMessage::evenIfRunning_);
}

template <class Archive>
void IIPCancelMessage::serializeFields(Archive& archive, unsigned /*version*/) {
    field(archive, "message", base_object<Message>(*this));
    field(archive, "id", id_);
    field(archive, "interrupt", evenIfRunning_);
}
KXUTIL_DEFINE_ARCHIVE_FORM(IIPCancelMessage)

void IIPCancelReply::assignToPromise(
    const boost::shared_ptr<boost::promise<boost::shared_ptr<const IIPCancelReply>>>& promise,
    const ReplyPtr& reply) {
    kxutil::core::assignTypedReply(*promise, reply);
}

std::ostream& IIPCancelReply::toString(std::ostream& out, int indent) const {
    Reply::toString(out, 0);
    return printField(out, indent, "status: ", status_);
}

bool IIPCancelReply::protectedEquals(const Reply& other) const {
    return Reply::protectedEquals(other) && sameFields(*this, other, &IIPCancelReply::status_);
}

template <class Archive>
void IIPCancelReply::serializeFields(Archive& archive, unsigned /*version*/) {
    field(archive, "reply", base_object<Reply>(*this));
    field(archive, "status", status_);
}
KXUTIL_DEFINE_ARCHIVE_FORM(IIPCancelReply)

}  // namespace cmddistributor

KXUTIL_REGISTER_ARCHIVE_CLASS(cmddistributor::IIPCancelMessage)
KXUTIL_REGISTER_ARCHIVE_CLASS(cmddistributor::IIPCancelReply)
