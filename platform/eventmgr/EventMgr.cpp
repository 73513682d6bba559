#include "foundation/msg_svc/eventmgr/EventMgr.hpp"

#include <ostream>
#include <sstream>

#include <boost/stacktrace/stacktrace.hpp>

#include "threadutil/ServiceLog.hpp"

namespace foundation::msg_svc::eventmgr {
namespace {

constexpr std::size_t kMaxTraceDepth = 32;

}  // namespace

std::string toString(const EmID& id) {
    return std::to_string(id.value());
}

std::ostream& operator<<(std::ostream& out, const EmID& id) {
    return out << toString(id);
}

EventMgr::StackTrace EventMgr::GetStackTrace() {
    StackTrace trace;
    for (const auto& frame : boost::stacktrace::stacktrace(1, kMaxTraceDepth)) {
        trace.push_back(frame.address());
    }
    return trace;
}

void EventMgr::processExceptionFromEventHandler(const StackTrace& subscribedAt) noexcept {
    if (!threadutil::logsUnhandled() || !std::current_exception()) {
        return;
    }
    std::ostringstream what;
    what << "an event handler threw. It was subscribed at\n";
    for (const void* const address : subscribedAt) {
        what << "  " << boost::stacktrace::frame(address) << '\n';
    }
    threadutil::logUnhandled(what.str() + "The exception");
}

}  // namespace foundation::msg_svc::eventmgr
