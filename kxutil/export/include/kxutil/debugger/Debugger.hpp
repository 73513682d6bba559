#pragma once

#include <boost/optional/optional.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/future.hpp>

#include "DunMarrow/lxe/Breakpoints.hpp"
#include "foundation/Export.hpp"
#include "foundation/msg_svc/exchange/Address.hpp"
#include "kxutil/core/ContextIDs.hpp"

namespace foundation::msg_svc::eventmgr {
class EventMgr;
}

namespace kxutil::debugger {

/// Controls the debugger of one runtime context, in this process or another. It never changes, so
/// any number of threads may use it. It may be destroyed while its requests are pending.
///
///     Debugger debugger(BlessedQcrID, Address("host", Address::SpecializedQueues::noqueue()),
///                       boost::none, nullptr, 0);
///     debugger.setBreakpoint(LineBreakpoint{"model.lua", 12}).get();
///
/// The breakpoint operations do not throw. Their future ends in one of these:
/// - success;
/// - the peer's `RuntimeException`;
/// - a `RuntimeException` with `EXECUTION_INTERNAL_ERROR`, if the peer failed otherwise or is gone;
/// - `boost::broken_promise`, if the peer has no `DeliverFunctions` service;
/// - whatever kept the request from being sent.
class KXUTIL_EXPORT Debugger {
public:
    /// The first one in a process starts the bundle that provides `DeliverFunctions`. If that
    /// throws, so does the constructor, and the next one tries again. `eventMgr` may be null.
    Debugger(contextmgr::QcrID qcrId, foundation::msg_svc::exchange::Address peer,
             boost::optional<contextmgr::QvmID> qvmId,
             boost::shared_ptr<foundation::msg_svc::eventmgr::EventMgr> eventMgr,
             unsigned streamId);

    /// Waits for no answer. Throws `ExchangeError` if this process's exchange cannot start.
    void breakInDebugger() const;

    boost::shared_future<void> setBreakpoint(DunMarrow::lxe::LineBreakpoint breakpoint) const;
    boost::shared_future<void> setBreakpoint(DunMarrow::lxe::GlobalBreakpoint breakpoint) const;
    boost::shared_future<void> clearBreakpoint(DunMarrow::lxe::LineBreakpoint breakpoint) const;
    boost::shared_future<void> clearBreakpoint(DunMarrow::lxe::GlobalBreakpoint breakpoint) const;
    boost::shared_future<void> clearAllBreakpoints() const;

    unsigned getStreamID() const { return streamId_; }

private:
    template <class T, int Operation>
    boost::shared_future<void> breakpointAction(T debugInfo) const;

    const contextmgr::QcrID qcrId_;
    const foundation::msg_svc::exchange::Address peer_;
    const boost::optional<contextmgr::QvmID> qvmId_;
    boost::shared_ptr<foundation::msg_svc::eventmgr::EventMgr> eventMgr_;
    const unsigned streamId_;
};

}  // namespace kxutil::debugger
