#pragma once

#include <cstdint>

#include <boost/smart_ptr/shared_ptr.hpp>

#include "foundation/Export.hpp"
#include "foundation/msg_svc/exchange/IDType.hpp"
#include "kxutil/tracelogger/TraceLogger.hpp"

namespace cmddistributor {
class IIP;
}

namespace kxutil::tracelogger {

namespace IIP {

/// The stations of a request, on either side. Each is traced under its own name.
enum Status : std::int32_t {
    created = 0,
    queued = 1,
    started = 2,
    suspended = 3,
    resumed = 4,
    requeued = 5,
    reactivated = 6,
    sentReply = 7,
    reply = 8,
    sentDiscardedEvent = 9,
    discardedEvent = 10,
    sentCompletedEvent = 11,
    completedEvent = 12,
    discarded = 13,
    completed = 14,
};

}  // namespace IIP

/// The channel "IIP", with an "IIPStatusUpdate" record for each change of a request's status. Each
/// distributor owns one for its context.
class KXUTIL_EXPORT IIPTraceLogger : public TraceLogger {
public:
    IIPTraceLogger(contextmgr::QcrID context, foundation::msg_svc::eventmgr::EmID eventMgr);

    /// Ask `getEnabled` first: this builds the record in any case. A null `unit` writes nothing.
    /// Any thread may call.
    void log(const boost::shared_ptr<const ::cmddistributor::IIP>& unit,
             const foundation::msg_svc::exchange::IDType& id, const IIP::Status& status);
};

}  // namespace kxutil::tracelogger
