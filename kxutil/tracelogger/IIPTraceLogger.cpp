/*
 * Writes one structured trace entry per status update of a unit. The constructor fixes the channel
 * to "IIP" and hands the context and event manager to the base class; log then gathers the
 * description, id, source and status text into a JSON object and passes it to writeLog.
 */
#include "kxutil/tracelogger/IIPTraceLogger.hpp"

#include "fl/i18n/Text.hpp"
#include "foundation/core/diag/Diagnostics.hpp"
#include "foundation/json/Value.hpp"
#include "kxutil/requests/IIP.hpp"

namespace kxutil::tracelogger {
namespace {

// The switch has no default, so a compiler can warn about an enumerator without a case; a value
// outside the enumerators reaches terminate. The strings go into the trace as they stand, so
// renaming one changes what its readers see.
const char* statusToString(IIP::Status status) {
    switch (status) {
        case IIP::created: return "created";
        case IIP::queued: return "queued";
        case IIP::started: return "started";
        case IIP::suspended: return "suspended";
        case IIP::resumed: return "resumed";
        case IIP::requeued: return "requeued";
        case IIP::reactivated: return "reactivated";
        case IIP::sentReply: return "sentReply";
        case IIP::reply: return "reply";
        case IIP::sentDiscardedEvent: return "sentDiscardedEvent";
        case IIP::discardedEvent: return "discardedEvent";
        case IIP::sentCompletedEvent: return "sentCompletedEvent";
        case IIP::completedEvent: return "completedEvent";
        case IIP::discarded: return "discarded";
        case IIP::completed: return "completed";
    }
    foundation::core::diag::terminate("not possible");
}

}  // namespace

IIPTraceLogger::IIPTraceLogger(contextmgr::QcrID context,
                               foundation::msg_svc::eventmgr::EmID eventMgr)
    : TraceLogger("IIP", context, eventMgr) {}

void IIPTraceLogger::log(const boost::shared_ptr<const ::cmddistributor::IIP>& unit,
                         const foundation::msg_svc::exchange::IDType& id,
                         const IIP::Status& status) {
    // Description and source both come from the unit, so without one the update is dropped
    // silently.
    if (!unit) {
        return;
    }
    writeLog("IIPStatusUpdate",
             foundation::json::Object{
                 {"description", fl::i18n::ustring_to_utf8(unit->toCustomerFriendlyString())},
                 {"iipId", toString(id)},
                 {"source", unit->getIIPSource()},
                 {"status", statusToString(status)},
             });
}

}  // namespace kxutil::tracelogger
