/// The bundle that carries the debugger's messages to the contexts of its process.

#include <functional>
#include <memory>
#include <string>

#include <boost/make_shared.hpp>

#include "context/DebugTarget.hpp"
#include "cppmicroservices/BundleActivator.hpp"
#include "kxutil/debugger/DeliverFunctions.hpp"

namespace {

using namespace kxutil::debugger;
using DunMarrow::lxe::GlobalBreakpoint;
using DunMarrow::lxe::LineBreakpoint;
using iqm::DebugTarget;
using kxutil::contextmgr::QcrID;

class DeliverToContexts final : public kxutil::utils::DeliverFunctions {
public:
    explicit DeliverToContexts(cppmicroservices::BundleContext services) : services_(services) {}

    ReplyPtr clearAllBreakpoints(const Routing&, const ClearAllBreakpointsMsg& message) override {
        return tell(message.getQcrID(), &DebugTarget::clearAllBreakpoints);
    }
    ReplyPtr breakInDebugger(const Routing&, const BreakInDebuggerMsg& message) override {
        return tell(message.getQcrID(), &DebugTarget::breakIn);
    }
    ReplyPtr clearLineBreakpoint(const Routing&, const ClearLineBreakpointMsg& message) override {
        return change(message.getQcrID(), message.getDebugInfo(), false);
    }
    ReplyPtr clearGlobalBreakpoint(const Routing&,
                                   const ClearGlobalBreakpointMsg& message) override {
        return change(message.getQcrID(), message.getDebugInfo(), false);
    }
    ReplyPtr setGlobalBreakpoint(const Routing&, const SetGlobalBreakpointMsg& message) override {
        return change(message.getQcrID(), message.getDebugInfo(), true);
    }
    ReplyPtr setLineBreakpoint(const Routing&, const SetLineBreakpointMsg& message) override {
        return change(message.getQcrID(), message.getDebugInfo(), true);
    }

private:
    static ReplyPtr refusal(const std::string& reason) {
        return boost::make_shared<BreakpointReply>(cmddistributor::RuntimeException(
            kxutil::cmddistributor::EXECUTION_FAILED, reason, "iqm:badBreakpoint"));
    }

    ReplyPtr change(QcrID context, const LineBreakpoint& breakpoint, bool on) const {
        if (breakpoint.file.empty() || breakpoint.line < 1) {
            return refusal("a breakpoint needs a file, and a line from 1 on");
        }
        return tell(context, [&](DebugTarget& target) { target.setBreakpoint(breakpoint, on); });
    }

    ReplyPtr change(QcrID context, const GlobalBreakpoint& breakpoint, bool on) const {
        if (breakpoint.condition != GlobalBreakpoint::Condition::AnyError) {
            return refusal("the condition of the breakpoint is unknown");
        }
        return tell(context, [on](DebugTarget& target) { target.setBreakOnError(on); });
    }

    ReplyPtr tell(QcrID context, const std::function<void(DebugTarget&)>& action) const {
        const std::string number = std::to_string(context.value);
        const auto filter = std::string("(") + DebugTarget::kContextProperty + '=' + number + ')';
        for (const auto& reference : services_.GetServiceReferences<DebugTarget>(filter)) {
            if (const std::shared_ptr<DebugTarget> target = services_.GetService(reference)) {
                action(*target);
                return boost::make_shared<BreakpointReply>(boost::none);
            }
        }
        return refusal("there is no runtime context " + number);
    }

    cppmicroservices::BundleContext services_;
};

class Activator final : public cppmicroservices::BundleActivator {
public:
    void Start(cppmicroservices::BundleContext context) override {
        context.RegisterService<kxutil::utils::DeliverFunctions>(
            std::make_shared<DeliverToContexts>(context));
    }
};

}  // namespace

CPPMICROSERVICES_EXPORT_BUNDLE_ACTIVATOR(Activator)
