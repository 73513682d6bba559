#include "kxutil/debugger/DebuggerMessages.hpp"

#include <memory>
#include <ostream>
#include <string>
#include <tuple>

#include <boost/serialization/optional.hpp>
#include <boost/serialization/void_cast.hpp>

#include "foundation/cppmicroservices/Framework.hpp"
#include "foundation/serialization/DefineArchiveForm.hpp"
#include "foundation/serialization/PartlyRead.hpp"
#include "kxutil/debugger/DeliverFunctions.hpp"

namespace kxutil::debugger {

using foundation::msg_svc::exchange::Reply;
using foundation::msg_svc::exchange::ReplyPtr;
using foundation::msg_svc::exchange::Routing;
using foundation::serialization::base_object;
using foundation::serialization::field;
using utils::DeliverFunctions;

namespace {

/// Looked up for each delivery, so that a service that registers later is found.
std::shared_ptr<DeliverFunctions> findDeliverFunctions() {
    const auto framework = foundation::cppmicroservices::getFramework();
    if (!framework) {
        return nullptr;
    }
    const auto context = framework->GetBundleContext();
    const auto references = context.GetServiceReferences<DeliverFunctions>();
    return references.empty() ? nullptr : context.GetService(references.front());
}

/// Calls the one operation of the service that takes a `Message`.
template <class Message>
ReplyPtr deliverToService(const Routing& routing, const Message& message) {
    constexpr std::tuple kOperations{
        &DeliverFunctions::clearAllBreakpoints, &DeliverFunctions::breakInDebugger,
        &DeliverFunctions::clearLineBreakpoint, &DeliverFunctions::clearGlobalBreakpoint,
        &DeliverFunctions::setGlobalBreakpoint, &DeliverFunctions::setLineBreakpoint};
    using Operation = ReplyPtr (DeliverFunctions::*)(const Routing&, const Message&);

    const auto service = findDeliverFunctions();
    return service ? (*service.*std::get<Operation>(kOperations))(routing, message)
                   : Reply::defaultReply();
}

}  // namespace

ReplyPtr BreakInDebuggerMsg::deliver(const Routing& routing) const {
    return deliverToService(routing, *this);
}

bool BreakInDebuggerMsg::protectedEquals(const BaseMessage& other) const {
    return Message::protectedEquals(other) && sameFields(*this, other, &BreakInDebuggerMsg::qcrId_);
}

template <class Archive>
void BreakInDebuggerMsg::serializeFields(Archive& archive, unsigned /*version*/) {
    field(archive, "message", base_object<Message>(*this));
    field(archive, "qcrid", qcrId_.value);
}
KXUTIL_DEFINE_ARCHIVE_FORM(BreakInDebuggerMsg)

template <class T, int Operation>
ReplyPtr DebugInfoMsg<T, Operation>::deliver(const Routing& routing) const {
    return deliverToService(routing, *this);
}

template <class T, int Operation>
std::ostream& DebugInfoMsg<T, Operation>::toString(std::ostream& out, int indent) const {
    Message::toString(out, indent);
    printField(out, indent, "QCRID: ", qcrId_);
    return printField(out, indent, "QVMID: ", qvmId_ ? std::to_string(qvmId_->value) : "none");
}

template <class T, int Operation>
bool DebugInfoMsg<T, Operation>::protectedEquals(const BaseMessage& other) const {
    return Message::protectedEquals(other) &&
           sameFields(*this, other, &DebugInfoMsg::qcrId_, &DebugInfoMsg::qvmId_);
}

template <class T, int Operation>
template <class Archive>
void DebugInfoMsg<T, Operation>::serializeFields(Archive& archive, unsigned /*version*/) {
    // The form has no element for the base, which would have registered the relation, and have
    // told a failing reader what to free.
    boost::serialization::void_cast_register<DebugInfoMsg, Message>();
    if constexpr (foundation::serialization::leavesPartlyRead<Archive>) {
        noteBeingRead();
    }

    contextmgr::QcrID qcrId = qcrId_;  // a failed load keeps the old one
    field(archive, "qcrid", qcrId.value);
    field(archive, "qvmid", qvmId_);
    field(archive, "debuginfo", debugInfo_);
    if constexpr (foundation::serialization::isLoading<Archive>) {
        qcrId_ = qcrId;
    }
}

#define KXUTIL_DEFINE_FOR_INSTANCES(Archive, ...)                                            \
    template <class T, int Operation>                                                        \
    void DebugInfoMsg<T, Operation>::serializeExplicit(Archive& archive, unsigned version) { \
        serializeFields(archive, version);                                                   \
    }
KXUTIL_FOR_EACH_ARCHIVE(KXUTIL_DEFINE_FOR_INSTANCES, )
#undef KXUTIL_DEFINE_FOR_INSTANCES

template class DebugInfoMsg<DunMarrow::lxe::LineBreakpoint, kSet>;
template class DebugInfoMsg<DunMarrow::lxe::LineBreakpoint, kClear>;
template class DebugInfoMsg<DunMarrow::lxe::GlobalBreakpoint, kSet>;
template class DebugInfoMsg<DunMarrow::lxe::GlobalBreakpoint, kClear>;
template class DebugInfoMsg<NullDebugInfo, kClearAll>;

std::ostream& BreakpointReply::toString(std::ostream& out, int indent) const {
    Reply::toString(out, indent);
    return exception_ ? exception_->write(out, "") : out << "EXCEPTION IS EMPTY" << std::endl;
}

bool BreakpointReply::protectedEquals(const Reply& other) const {
    return sameFields(*this, other, &BreakpointReply::exception_);
}

template <class Archive>
void BreakpointReply::serializeFields(Archive& archive, unsigned /*version*/) {
    field(archive, "Reply", base_object<Reply>(*this));
    field(archive, "exception", exception_);
}
KXUTIL_DEFINE_ARCHIVE_FORM(BreakpointReply)

}  // namespace kxutil::debugger

KXUTIL_REGISTER_ARCHIVE_CLASS(kxutil::debugger::BreakInDebuggerMsg)
KXUTIL_REGISTER_ARCHIVE_CLASS(kxutil::debugger::SetLineBreakpointMsg)
KXUTIL_REGISTER_ARCHIVE_CLASS(kxutil::debugger::ClearLineBreakpointMsg)
KXUTIL_REGISTER_ARCHIVE_CLASS(kxutil::debugger::SetGlobalBreakpointMsg)
KXUTIL_REGISTER_ARCHIVE_CLASS(kxutil::debugger::ClearGlobalBreakpointMsg)
KXUTIL_REGISTER_ARCHIVE_CLASS(kxutil::debugger::ClearAllBreakpointsMsg)
KXUTIL_REGISTER_ARCHIVE_CLASS(kxutil::debugger::BreakpointReply)
