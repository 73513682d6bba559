#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/optional/optional.hpp>
#include <boost/smart_ptr/shared_ptr.hpp>

#include "capabilities/CapabilityList.hpp"
#include "foundation/Export.hpp"
#include "foundation/msg_svc/exchange/IDType.hpp"
#include "foundation/msg_svc/exchange/Message.hpp"
#include "foundation/serialization/ArchiveForm.hpp"
#include "kxutil/core/ContextIDs.hpp"
#include "kxutil/core/WhenToDequeue.hpp"

namespace foundation::msg_svc::eventmgr {
class EventMgr;
}

namespace kxutil::cmddistributor {
class Impersonable;
}

namespace cmddistributor {

class CoalesceableData;
class IIP;

/// Carries a request unit and its run options to an interpreter's queue. The receiving process
/// takes it with the function given to `setDeliverFuncPtr`; without one the request is discarded.
///
/// One thread at a time. The getters that return an rvalue let the receiver take a field over.
class KXUTIL_EXPORT IIPEnqueueMessage : public foundation::msg_svc::exchange::Message {
public:
    using IDType = foundation::msg_svc::exchange::IDType;
    using EventMgrPtr = boost::shared_ptr<foundation::msg_svc::eventmgr::EventMgr>;
    using DequeueMode = kxutil::cmddistributor::WhenToDequeue::WhenToDequeue;
    using ImpersonatorPtr = std::shared_ptr<kxutil::cmddistributor::Impersonable>;
    using OptionalQvmID = boost::optional<kxutil::contextmgr::QvmID>;
    using OptionalSize = boost::optional<std::uint64_t>;

    /// From the tag of some structured output to the id under which it is routed.
    using EventTags = std::unordered_map<std::u16string, IDType>;

    /// A `maxRunTime` that does not fit 32 bits, some 24 days, is cut to what does.
    IIPEnqueueMessage(boost::shared_ptr<const IIP> iip, IDType id, kxutil::contextmgr::QcrID qcrID,
                      OptionalQvmID qvmID, EventMgrPtr eventMgr, DequeueMode dequeueMode,
                      std::u16string dynamicName, capabilities::CapabilityList capabilities,
                      ImpersonatorPtr impersonator, bool okToFlushSparingly,
                      std::u16string coalescerName,
                      std::shared_ptr<CoalesceableData> coalesceableData,
                      bool suppressDebugControlOutput, OptionalSize commandWindowRows,
                      OptionalSize commandWindowColumns, bool allowAutoCancel,
                      std::vector<std::string> groupNames, std::chrono::milliseconds maxRunTime,
                      EventTags structuredOutputEventTags);

    /// May be null.
    const boost::shared_ptr<const IIP>& getIIP() const& { return iip_; }
    boost::shared_ptr<const IIP> getIIP() && { return std::move(iip_); }

    const IDType& getID() const& { return id_; }
    IDType getID() && { return id_; }

    const kxutil::contextmgr::QcrID& getQcrID() const& { return qcrID_; }
    kxutil::contextmgr::QcrID getQcrID() && { return qcrID_; }

    const OptionalQvmID& getQvmID() const& { return qvmID_; }
    OptionalQvmID getQvmID() && { return qvmID_; }

    const DequeueMode& getDequeueMode() const& { return dequeueMode_; }
    DequeueMode getDequeueMode() && { return dequeueMode_; }

    /// The name of the queue; empty for the default one.
    const std::u16string& getDynamicName() const& { return dynamicName_; }
    std::u16string getDynamicName() && { return std::move(dynamicName_); }

    const capabilities::CapabilityList& getCapabilities() const& { return capabilities_; }
    capabilities::CapabilityList getCapabilities() && { return capabilities_; }

    const OptionalSize& getCommandWindowRowSize() const { return commandWindowRows_; }
    OptionalSize&& getCommandWindowRowSize() { return std::move(commandWindowRows_); }

    const OptionalSize& getCommandWindowColSize() const { return commandWindowColumns_; }
    OptionalSize&& getCommandWindowColSize() { return std::move(commandWindowColumns_); }

    const std::vector<std::string>& getGroupNames() const { return groupNames_; }
    std::vector<std::string>&& getGroupNames() { return std::move(groupNames_); }

    const EventTags& getStructuredOutputEventTags() const { return eventTags_; }
    EventTags&& getStructuredOutputEventTags() { return std::move(eventTags_); }

    /// Negative for no limit.
    std::chrono::milliseconds getMaxRunTime() const {
        return std::chrono::milliseconds(maxRunTimeMs_);
    }

    bool getAllowAutoCancel() const { return allowAutoCancel_; }
    bool getOkToFlushSparingly() const { return okToFlushSparingly_; }
    bool getSuppressDebugControlOutput() const { return suppressDebugControlOutput_; }
    bool getHasFuture() const { return true; }

    // The remaining fields stay in the sender's process: in another they are null or empty.

    const EventMgrPtr& getEventMgr() const& { return eventMgr_; }
    EventMgrPtr getEventMgr() && { return std::move(eventMgr_); }

    const ImpersonatorPtr& getImpersonator() const { return impersonator_; }
    ImpersonatorPtr&& getImpersonator() { return std::move(impersonator_); }

    std::u16string&& getCoalescerName() { return std::move(coalescerName_); }
    std::shared_ptr<CoalesceableData>&& getCoalesceableData() {
        return std::move(coalesceableData_);
    }

    /// Hands this very object to the delivery function, to be taken apart. So a message is
    /// delivered once, and must not have been created constant.
    foundation::msg_svc::exchange::ReplyPtr deliver(
        const foundation::msg_svc::exchange::Routing& routing) const override;

    std::ostream& toString(std::ostream& out, int indent) const override;

protected:
    /// Of the units it asks only whether they are null. The event manager, the impersonator and the
    /// event tags take no part.
    bool protectedEquals(const BaseMessage& other) const override;

private:
    KXUTIL_ARCHIVE_FORM()

    IIPEnqueueMessage() = default;

    // The initial values are what the record of an older version leaves in the fields it lacks.
    boost::shared_ptr<const IIP> iip_;
    IDType id_ = IDType::null();
    kxutil::contextmgr::QcrID qcrID_{-1};
    OptionalQvmID qvmID_;
    DequeueMode dequeueMode_ = DequeueMode::DEQUEUE_UNKNOWN;
    std::u16string dynamicName_;
    capabilities::CapabilityList capabilities_ = ~capabilities::CapabilityList();
    bool okToFlushSparingly_ = false;
    bool suppressDebugControlOutput_ = false;
    bool allowAutoCancel_ = false;
    OptionalSize commandWindowRows_;
    OptionalSize commandWindowColumns_;
    std::vector<std::string> groupNames_;
    std::int32_t maxRunTimeMs_ = -1;
    EventTags eventTags_;

    // Never archived.
    EventMgrPtr eventMgr_;
    ImpersonatorPtr impersonator_;
    std::u16string coalescerName_;
    std::shared_ptr<CoalesceableData> coalesceableData_;
};

/// Takes a request into a queue, and answers as `Message::deliver` does. It may run on several
/// threads at once.
using DeliverFuncPtr = foundation::msg_svc::exchange::ReplyPtr (*)(
    const foundation::msg_svc::exchange::Routing& routing, IIPEnqueueMessage&& message);

/// Installs the process's delivery function; null removes it. Throws `std::logic_error` while a
/// different one is installed. Any thread may call.
KXUTIL_EXPORT void setDeliverFuncPtr(DeliverFuncPtr deliver);

}  // namespace cmddistributor

KXUTIL_ARCHIVE_VERSION(cmddistributor::IIPEnqueueMessage, 13)
KXUTIL_ARCHIVE_KEY(cmddistributor::IIPEnqueueMessage)
