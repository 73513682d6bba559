#pragma once

#include <string>

#include "foundation/Export.hpp"
#include "foundation/msg_svc/eventmgr/EmID.hpp"
#include "foundation/tracelogger/TraceLogger.hpp"
#include "kxutil/core/ContextIDs.hpp"

namespace kxutil::tracelogger {

/// A trace channel of this library. Its records name a runtime context and an event manager. Any
/// thread may write to it.
class KXUTIL_EXPORT TraceLogger : public foundation::tracelogger::TraceLogger {
protected:
    /// The full name of the channel is "kxutil::tracelogger::" and `channel`.
    TraceLogger(const std::string& channel, contextmgr::QcrID context,
                foundation::msg_svc::eventmgr::EmID eventMgr);
};

}  // namespace kxutil::tracelogger
