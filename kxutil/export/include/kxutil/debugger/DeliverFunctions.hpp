#pragma once

#include "foundation/Export.hpp"
#include "foundation/msg_svc/exchange/Reply.hpp"
#include "foundation/msg_svc/exchange/Routing.hpp"
#include "kxutil/debugger/DebuggerMessages.hpp"

namespace kxutil::utils {

/// The service through which an interpreter carries out the debugger's messages. The bundle
/// "bin/win64/kxutil_deliver_fcns" registers it with the service framework. A `Debugger` starts
/// that bundle in its own process; a host that serves other processes starts it itself.
///
/// Each operation runs as the message's `deliver`, on any thread and on several at once. Those
/// about breakpoints answer with a `BreakpointReply`. Nobody waits for the answer to a break-in.
class KXUTIL_EXPORT DeliverFunctions {
public:
    using ReplyPtr = foundation::msg_svc::exchange::ReplyPtr;
    using Routing = foundation::msg_svc::exchange::Routing;

    virtual ~DeliverFunctions();

    virtual ReplyPtr clearAllBreakpoints(const Routing& routing,
                                         const debugger::ClearAllBreakpointsMsg& message) = 0;
    virtual ReplyPtr breakInDebugger(const Routing& routing,
                                     const debugger::BreakInDebuggerMsg& message) = 0;
    virtual ReplyPtr clearLineBreakpoint(const Routing& routing,
                                         const debugger::ClearLineBreakpointMsg& message) = 0;
    virtual ReplyPtr clearGlobalBreakpoint(const Routing& routing,
                                           const debugger::ClearGlobalBreakpointMsg& message) = 0;
    virtual ReplyPtr setGlobalBreakpoint(const Routing& routing,
                                         const debugger::SetGlobalBreakpointMsg& message) = 0;
    virtual ReplyPtr setLineBreakpoint(const Routing& routing,
                                       const debugger::SetLineBreakpointMsg& message) = 0;
};

}  // namespace kxutil::utils
