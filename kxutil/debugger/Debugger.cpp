#include "kxutil/debugger/Debugger.hpp"

#include <exception>
#include <utility>

#include <boost/make_shared.hpp>

#include "fl/filesystem/Path.hpp"
#include "foundation/core/except/Exception.hpp"
#include "foundation/cppmicroservices/Framework.hpp"
#include "foundation/msg_svc/exchange/ExchangeApi.hpp"
#include "kxutil/debugger/DebuggerMessages.hpp"

namespace kxutil::debugger {

using ::cmddistributor::RuntimeException;
using DunMarrow::lxe::GlobalBreakpoint;
using DunMarrow::lxe::LineBreakpoint;
using foundation::msg_svc::exchange::ExchangeApi;
using foundation::msg_svc::exchange::ReplyPtr;

namespace {

constexpr std::u16string_view kBundle = u"bin\\win64\\kxutil_deliver_fcns";

RuntimeException asRuntimeException(const boost::exception_ptr& failure) {
    try {
        boost::rethrow_exception(failure);
    } catch (const RuntimeException& error) {
        return error;
    } catch (const std::exception& error) {
        return RuntimeException(cmddistributor::EXECUTION_INTERNAL_ERROR, error.what());
    } catch (...) {
        return RuntimeException(cmddistributor::EXECUTION_INTERNAL_ERROR);
    }
}

/// Turns the end of a breakpoint message into the end of its future. A reply of another class
/// leaves the promise open, to be broken when the exchange lets go of this object.
class DebuggerExchangeCallback {
public:
    explicit DebuggerExchangeCallback(boost::promise<void> promise)
        : promise_(std::move(promise)) {}

    void handleReply(const ReplyPtr& reply) {
        if (const auto* const answer = dynamic_cast<const BreakpointReply*>(reply.get())) {
            handleBreakpointReply(*answer);
        }
    }

    void set_exception(const boost::exception_ptr& failure) {
        promise_.set_exception(asRuntimeException(failure));
    }

private:
    void handleBreakpointReply(const BreakpointReply& reply) {
        if (const auto& error = reply.getException()) {
            promise_.set_exception(*error);
        } else {
            promise_.set_value();
        }
    }

    boost::promise<void> promise_;
};

}  // namespace

Debugger::Debugger(contextmgr::QcrID qcrId, foundation::msg_svc::exchange::Address peer,
                   boost::optional<contextmgr::QvmID> qvmId,
                   boost::shared_ptr<foundation::msg_svc::eventmgr::EventMgr> eventMgr,
                   unsigned streamId)
    : qcrId_(qcrId),
      peer_(std::move(peer)),
      qvmId_(qvmId),
      eventMgr_(std::move(eventMgr)),
      streamId_(streamId) {
    [[maybe_unused]] static const bool installed = [] {
        foundation::cppmicroservices::installAndStart(
            fl::filesystem::detail::make_native_form(kBundle, true));
        return true;
    }();
}

void Debugger::breakInDebugger() const {
    ExchangeApi::instance()->submit(boost::make_shared<BreakInDebuggerMsg>(qcrId_), peer_,
                                    streamId_);
}

template <class T, int Operation>
boost::shared_future<void> Debugger::breakpointAction(T debugInfo) const {
    try {
        boost::promise<void> promise;
        boost::shared_future<void> future = promise.get_future().share();
        ExchangeApi::instance()->submitWithContinuation(
            boost::make_shared<DebugInfoMsg<T, Operation>>(qcrId_, qvmId_, eventMgr_,
                                                           std::move(debugInfo)),
            peer_, streamId_, boost::make_shared<DebuggerExchangeCallback>(std::move(promise)),
            [](const auto& callback, const ReplyPtr& reply) { callback->handleReply(reply); });
        return future;
    } catch (...) {
        boost::promise<void> failed;
        failed.set_exception(foundation::core::except::currentException());
        return failed.get_future().share();
    }
}

boost::shared_future<void> Debugger::setBreakpoint(LineBreakpoint breakpoint) const {
    return breakpointAction<LineBreakpoint, kSet>(std::move(breakpoint));
}

boost::shared_future<void> Debugger::setBreakpoint(GlobalBreakpoint breakpoint) const {
    return breakpointAction<GlobalBreakpoint, kSet>(breakpoint);
}

boost::shared_future<void> Debugger::clearBreakpoint(LineBreakpoint breakpoint) const {
    return breakpointAction<LineBreakpoint, kClear>(std::move(breakpoint));
}

boost::shared_future<void> Debugger::clearBreakpoint(GlobalBreakpoint breakpoint) const {
    return breakpointAction<GlobalBreakpoint, kClear>(breakpoint);
}

boost::shared_future<void> Debugger::clearAllBreakpoints() const {
    return breakpointAction<NullDebugInfo, kClearAll>({});
}

}  // namespace kxutil::debugger
