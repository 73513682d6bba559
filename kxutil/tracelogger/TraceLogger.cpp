#include "kxutil/tracelogger/TraceLogger.hpp"

#include <cstdint>

namespace kxutil::tracelogger {

// Readers of the trace expect an unsigned number, also for the contexts that are negative.
TraceLogger::TraceLogger(const std::string& channel, contextmgr::QcrID context,
                         foundation::msg_svc::eventmgr::EmID eventMgr)
    : foundation::tracelogger::TraceLogger(
          "kxutil::tracelogger::" + channel,
          {{"qcrid", std::to_string(static_cast<std::uint64_t>(context.value))},
           {"emid", toString(eventMgr)}},
          /*timestamped=*/true) {}

}  // namespace kxutil::tracelogger
