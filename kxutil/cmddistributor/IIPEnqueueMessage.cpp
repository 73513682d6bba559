#include "kxutil/cmddistributor/IIPEnqueueMessage.hpp"

#include <algorithm>
#include <atomic>
#include <limits>
#include <stdexcept>

#include <boost/optional/optional_io.hpp>
#include <boost/serialization/optional.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/serialization/unordered_map.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/smart_ptr/make_shared_object.hpp>

#include "fl/i18n/Text.hpp"
#include "foundation/core/util/Immortal.hpp"
#include "foundation/log/TraceScope.hpp"
#include "foundation/serialization/DefineArchiveForm.hpp"
#include "foundation/serialization/PartlyRead.hpp"
#include "kxutil/cmddistributor/IIPReply.hpp"
#include "kxutil/core/U16StringForm.hpp"
#include "kxutil/requests/IIP.hpp"

namespace cmddistributor {

using namespace foundation::serialization;
using capabilities::CapabilityList;
namespace exchange = foundation::msg_svc::exchange;

namespace {

const foundation::log::DiagnosticLogger logger("cmddistributor::IIPEnqueueMessage");

constinit std::atomic<DeliverFuncPtr> deliverHook = nullptr;

std::int32_t clampTo32Bits(std::chrono::milliseconds duration) {
    using Limits = std::numeric_limits<std::int32_t>;
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(duration.count(), Limits::min(), Limits::max()));
}

std::string namesWithSpaces(CapabilityList list) {
    std::string text;
    for (const std::string& name : list.toStringVector()) {
        text += name + ' ';
    }
    return text;
}

/// The unit is archived as a plain pointer. The archive keeps track of who owns what it has read,
/// so two messages that shared a unit share it again.
template <class Archive>
void unitField(Archive& archive, const char* name, boost::shared_ptr<const IIP>& unit) {
    auto* pointer = const_cast<IIP*>(unit.get());
    owningField<IIP>(archive, name, pointer, [] { return false; });
    if constexpr (isLoading<Archive>) {
        using Owners = boost::serialization::shared_ptr_helper<boost::shared_ptr>;
        boost::shared_ptr<IIP> owner;
        archive.template get_helper<Owners>(boost::serialization::shared_ptr_helper_id)
            .reset(owner, pointer);
        unit = std::move(owner);
    }
}

/// A list is archived as the names of its members. Nearly every request has them all.
template <class Archive>
void capabilitiesField(Archive& archive, const char* name, CapabilityList& list) {
    using Names = std::vector<std::string>;
    if constexpr (isLoading<Archive>) {
        Names names;
        field(archive, name, names);
        list = CapabilityList::fromStringVector(names);
    } else if (list == ~CapabilityList()) {
        static foundation::core::util::Immortal<Names> allNames(list.toStringVector());
        field(archive, name, *allNames);
    } else {
        Names names = list.toStringVector();
        field(archive, name, names);
    }
}

/// A flag that old versions carried, and that no longer means anything.
template <class Archive>
void retiredField(Archive& archive, const char* name, bool value) {
    field(archive, name, value);
}

}  // namespace

void setDeliverFuncPtr(DeliverFuncPtr deliver) {
    DeliverFuncPtr installed = nullptr;
    if (deliver == nullptr) {
        deliverHook = nullptr;
    } else if (!deliverHook.compare_exchange_strong(installed, deliver) && installed != deliver) {
        throw std::logic_error(
            "Attempted to change the IIPEnqueueMessage delivery method twice to different values");
    }
}

IIPEnqueueMessage::IIPEnqueueMessage(
    boost::shared_ptr<const IIP> iip, IDType id, kxutil::contextmgr::QcrID qcrID,
    OptionalQvmID qvmID, EventMgrPtr eventMgr, DequeueMode dequeueMode, std::u16string dynamicName,
    CapabilityList capabilities, ImpersonatorPtr impersonator, bool okToFlushSparingly,
    std::u16string coalescerName, std::shared_ptr<CoalesceableData> coalesceableData,
    bool suppressDebugControlOutput, OptionalSize commandWindowRows,
    OptionalSize commandWindowColumns, bool allowAutoCancel, std::vector<std::string> groupNames,
    std::chrono::milliseconds maxRunTime, EventTags structuredOutputEventTags)
    : iip_(std::move(iip)),
      id_(id),
      qcrID_(qcrID),
      qvmID_(qvmID),
      dequeueMode_(dequeueMode),
      dynamicName_(std::move(dynamicName)),
      capabilities_(capabilities),
      okToFlushSparingly_(okToFlushSparingly),
      suppressDebugControlOutput_(suppressDebugControlOutput),
      allowAutoCancel_(allowAutoCancel),
      commandWindowRows_(commandWindowRows),
      commandWindowColumns_(commandWindowColumns),
      groupNames_(std::move(groupNames)),
      maxRunTimeMs_(clampTo32Bits(maxRunTime)),
      eventTags_(std::move(structuredOutputEventTags)),
      eventMgr_(std::move(eventMgr)),
      impersonator_(std::move(impersonator)),
      coalescerName_(std::move(coalescerName)),
      coalesceableData_(std::move(coalesceableData)) {}

exchange::ReplyPtr IIPEnqueueMessage::deliver(const exchange::Routing& routing) const {
    KXUTIL_TRACE_SCOPE(logger);
    if (const DeliverFuncPtr enqueue = deliverHook.load()) {
        return enqueue(routing, std::move(const_cast<IIPEnqueueMessage&>(*this)));
    }
    if (!iip_) {
        return exchange::Reply::defaultReply();
    }
    KXUTIL_LOG(logger, foundation::log::Severity::Traffic)
        << "Discarding: " << iip_->toString() << "\nbecause DeliverFcn is not installed";
    return boost::make_shared<kxutil::cmddistributor::IIPReply>(IIPDiscardedEvent(id_));
}

std::ostream& IIPEnqueueMessage::toString(std::ostream& out, int indent) const {
    const auto line = [&](const char* label, const auto& value) {
        printField(out, indent, label, value);
    };
    Message::toString(out, indent);
    line("IIP: ", iip_ ? iip_->toString() : "null");
    line("IIPID: ", id_);
    line("WHENTODEQUEUE: ", dequeueMode_);
    line("NAMEDDEQUEUE: ", fl::i18n::ustring_to_utf8(dynamicName_));
    line("CAPABILITIES: ", namesWithSpaces(capabilities_));
    line("QCRID: ", qcrID_);
    line("QVMID: ", qvmID_ ? std::to_string(qvmID_->value) : "none");
    line("okToFlushSparingly: ", okToFlushSparingly_);
    line("coalescerName: ", fl::i18n::to_string(coalescerName_));
    line("coalescerDataNull?: ", coalesceableData_ == nullptr);
    line("suppressDebugControlOutput: ", suppressDebugControlOutput_);
    line("commandWindowRowSize : ", commandWindowRows_);
    line("CommandWindowColumnSize : ", commandWindowColumns_);
    line("allowAutoCancel : ", allowAutoCancel_);
    for (const std::string& groupName : groupNames_) {
        line("groupName : ", groupName);
    }
    line("maxRunTime : ", maxRunTimeMs_);
    return out << std::endl;
}

bool IIPEnqueueMessage::protectedEquals(const BaseMessage& other) const {
    using Self = IIPEnqueueMessage;
    return Message::protectedEquals(other) &&
           sameFields(*this, other, &Self::qcrID_, &Self::qvmID_, &Self::id_, &Self::dequeueMode_,
                      &Self::dynamicName_, &Self::capabilities_, &Self::okToFlushSparingly_,
                      &Self::coalescerName_, &Self::suppressDebugControlOutput_,
                      &Self::coalesceableData_, &Self::commandWindowRows_,
                      &Self::commandWindowColumns_, &Self::allowAutoCancel_, &Self::groupNames_,
                      &Self::maxRunTimeMs_) &&
           (iip_ == nullptr) == (static_cast<const Self&>(other).iip_ == nullptr);
}

// A version newer than ours is read as ours.
template <class Archive>
void IIPEnqueueMessage::serializeFields(Archive& archive, unsigned version) {
    const auto since = [&](unsigned firstVersion, const char* name, auto& value) {
        if (version >= firstVersion) {
            field(archive, name, value);
        }
    };
    field(archive, "message", base_object<Message>(*this));
    field(archive, "qcrid", qcrID_.value);
    unitField(archive, "iip", iip_);
    since(5, "iipid", id_);
    field(archive, "qvmid", qvmID_);
    since(8, "requester", okToFlushSparingly_);
    if (version >= 7) {
        capabilitiesField(archive, "capabilities", capabilities_);
    } else if (version >= 4) {
        retiredField(archive, "hasFuture", true);
    } else if (version >= 2) {
        retiredField(archive, "isMtFEval", false);
    }
    if (version >= 3) {
        field(archive, "dequeueMode", dequeueMode_);
    } else {
        dequeueMode_ = DequeueMode::DEQUEUE_AT_PROMPT;
    }
    since(6, "tag", dynamicName_);
    since(9, "suppressDebugOutputControlOutput", suppressDebugControlOutput_);
    since(10, "cmdWinRowSize", commandWindowRows_);
    since(10, "cmdWinColSize", commandWindowColumns_);
    since(10, "allowAutoCancel", allowAutoCancel_);
    since(11, "groupNames", groupNames_);
    since(12, "maxRunTime", maxRunTimeMs_);
    since(13, "structuredOutputEventTags", eventTags_);
}
KXUTIL_DEFINE_ARCHIVE_FORM(IIPEnqueueMessage)

}  // namespace cmddistributor

KXUTIL_REGISTER_ARCHIVE_CLASS(cmddistributor::IIPEnqueueMessage)
