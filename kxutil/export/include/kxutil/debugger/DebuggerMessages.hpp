#pragma once

/// The messages that a `Debugger` sends, and the reply to those about breakpoints.
///
/// Delivery hands a message to the first registered `kxutil::utils::DeliverFunctions` service and
/// answers what that returns or throws. Without a service it answers the default reply.
///
/// A message does not change once it is sent, so any thread may read it. Deliveries run on the
/// message service's threads, several at once. A breakpoint travels with its message to another
/// process; the sender's event manager does not.

#include <iosfwd>
#include <utility>

#include <boost/optional/optional.hpp>
#include <boost/shared_ptr.hpp>

#include "DunMarrow/lxe/Breakpoints.hpp"
#include "foundation/Export.hpp"
#include "foundation/msg_svc/exchange/Message.hpp"
#include "foundation/serialization/ArchiveForm.hpp"
#include "kxutil/core/ContextIDs.hpp"
#include "kxutil/core/RuntimeException.hpp"

namespace foundation::msg_svc::eventmgr {
class EventMgr;
}

namespace kxutil::debugger {

/// Asks a context to stop where it is and enter its debugger.
class KXUTIL_EXPORT BreakInDebuggerMsg : public foundation::msg_svc::exchange::Message {
public:
    explicit BreakInDebuggerMsg(contextmgr::QcrID qcrId) : qcrId_(qcrId) {}

    const contextmgr::QcrID& getQcrID() const& { return qcrId_; }
    contextmgr::QcrID getQcrID() && { return qcrId_; }

    foundation::msg_svc::exchange::ReplyPtr deliver(
        const foundation::msg_svc::exchange::Routing& routing) const override;

protected:
    bool protectedEquals(const BaseMessage& other) const override;

private:
    BreakInDebuggerMsg() = default;
    KXUTIL_ARCHIVE_FORM()

    contextmgr::QcrID qcrId_{0};
};

/// Stands where a message needs no breakpoint.
struct KXUTIL_EXPORT NullDebugInfo {
    template <class Archive>
    void serialize(Archive& /*archive*/, unsigned /*version*/) {}
};

/// What a `DebugInfoMsg` asks for.
inline constexpr int kSet = 0;
inline constexpr int kClear = 1;
inline constexpr int kClearAll = 2;

/// Asks a context to do `Operation` with the breakpoint `T`. Only the five instances named below
/// exist. Equality and the text look at the two ids alone.
template <class T, int Operation>
class KXUTIL_EXPORT DebugInfoMsg : public foundation::msg_svc::exchange::Message {
public:
    using EventMgrPtr = boost::shared_ptr<foundation::msg_svc::eventmgr::EventMgr>;

    DebugInfoMsg(contextmgr::QcrID qcrId, boost::optional<contextmgr::QvmID> qvmId,
                 EventMgrPtr eventMgr, T&& debugInfo)
        : qcrId_(qcrId),
          qvmId_(qvmId),
          eventMgr_(std::move(eventMgr)),
          debugInfo_(std::move(debugInfo)) {}

    const contextmgr::QcrID& getQcrID() const& { return qcrId_; }
    contextmgr::QcrID getQcrID() && { return qcrId_; }

    const boost::optional<contextmgr::QvmID>& getQvmID() const& { return qvmId_; }
    boost::optional<contextmgr::QvmID> getQvmID() && { return qvmId_; }

    /// The sender's. It does not travel, so it is null in another process.
    const EventMgrPtr& getEventMgr() const& { return eventMgr_; }
    EventMgrPtr getEventMgr() && { return std::move(eventMgr_); }

    const T& getDebugInfo() const& { return debugInfo_; }
    T getDebugInfo() && { return std::move(debugInfo_); }

    foundation::msg_svc::exchange::ReplyPtr deliver(
        const foundation::msg_svc::exchange::Routing& routing) const override;
    std::ostream& toString(std::ostream& out, int indent) const override;

protected:
    bool protectedEquals(const BaseMessage& other) const override;

private:
    DebugInfoMsg() = default;
    KXUTIL_ARCHIVE_FORM()

    contextmgr::QcrID qcrId_;
    boost::optional<contextmgr::QvmID> qvmId_;
    EventMgrPtr eventMgr_;
    T debugInfo_;
};

using SetLineBreakpointMsg = DebugInfoMsg<DunMarrow::lxe::LineBreakpoint, kSet>;
using ClearLineBreakpointMsg = DebugInfoMsg<DunMarrow::lxe::LineBreakpoint, kClear>;
using SetGlobalBreakpointMsg = DebugInfoMsg<DunMarrow::lxe::GlobalBreakpoint, kSet>;
using ClearGlobalBreakpointMsg = DebugInfoMsg<DunMarrow::lxe::GlobalBreakpoint, kClear>;
using ClearAllBreakpointsMsg = DebugInfoMsg<NullDebugInfo, kClearAll>;

extern template class DebugInfoMsg<DunMarrow::lxe::LineBreakpoint, kSet>;
extern template class DebugInfoMsg<DunMarrow::lxe::LineBreakpoint, kClear>;
extern template class DebugInfoMsg<DunMarrow::lxe::GlobalBreakpoint, kSet>;
extern template class DebugInfoMsg<DunMarrow::lxe::GlobalBreakpoint, kClear>;
extern template class DebugInfoMsg<NullDebugInfo, kClearAll>;

/// The answer to a `DebugInfoMsg`: no exception if it was done, else the reason why not.
class KXUTIL_EXPORT BreakpointReply : public foundation::msg_svc::exchange::Reply {
public:
    using Outcome = boost::optional<::cmddistributor::RuntimeException>;

    explicit BreakpointReply(Outcome exception) : exception_(std::move(exception)) {}

    const Outcome& getException() const { return exception_; }
    Outcome getException() { return exception_; }

    std::ostream& toString(std::ostream& out, int indent) const override;

protected:
    bool protectedEquals(const Reply& other) const override;

private:
    BreakpointReply() = default;
    KXUTIL_ARCHIVE_FORM()

    Outcome exception_;
};

}  // namespace kxutil::debugger

KXUTIL_ARCHIVE_VERSION(kxutil::debugger::BreakInDebuggerMsg, 1)
KXUTIL_ARCHIVE_KEY(kxutil::debugger::BreakInDebuggerMsg)
KXUTIL_ARCHIVE_VERSION(kxutil::debugger::SetLineBreakpointMsg, 1)
KXUTIL_ARCHIVE_KEY(kxutil::debugger::SetLineBreakpointMsg)
KXUTIL_ARCHIVE_VERSION(kxutil::debugger::ClearLineBreakpointMsg, 1)
KXUTIL_ARCHIVE_KEY(kxutil::debugger::ClearLineBreakpointMsg)
KXUTIL_ARCHIVE_VERSION(kxutil::debugger::SetGlobalBreakpointMsg, 1)
KXUTIL_ARCHIVE_KEY(kxutil::debugger::SetGlobalBreakpointMsg)
KXUTIL_ARCHIVE_VERSION(kxutil::debugger::ClearGlobalBreakpointMsg, 1)
KXUTIL_ARCHIVE_KEY(kxutil::debugger::ClearGlobalBreakpointMsg)
KXUTIL_ARCHIVE_VERSION(kxutil::debugger::ClearAllBreakpointsMsg, 1)
KXUTIL_ARCHIVE_KEY(kxutil::debugger::ClearAllBreakpointsMsg)
KXUTIL_ARCHIVE_VERSION(kxutil::debugger::BreakpointReply, 1)
KXUTIL_ARCHIVE_KEY(kxutil::debugger::BreakpointReply)
