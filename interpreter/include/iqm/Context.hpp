#pragma once

/// The serving side of the library: a runtime context that takes requests and runs them.
///
/// A caller in the same process finds it by its context id:
///
///     iqm::Context context;
///     auto distributor = cmddistributor::CmdDistributor::instance(context.getQcrID());
///
/// A caller in another process also needs the name of this process's exchange (see
/// `ExchangeApi::start`) and the execution-instance id. `kxhost` serves context 0, instance 1:
///
///     auto events = kxutil::eventmgr::createRemoteEventMgr(exchange, BlessedQvmID, boost::none);
///     auto distributor = CmdDistributor::create(BlessedQcrID, exchange, BlessedQvmID, events);
///
/// A request's events are published on the manager of the instance that its distributor names, so
/// give the same id twice, as above, or `boost::none` twice for the session's manager. The
/// instance's manager also announces the context's end, with a `QVMShutdownEvent`.

#include <memory>

#include <boost/shared_ptr.hpp>

#include "foundation/Export.hpp"
#include "iqm/Evaluator.hpp"
#include "iqm/LuaEvaluator.hpp"
#include "kxutil/core/ContextIDs.hpp"

namespace kxutil::io {
class KXSink;
}

namespace iqm {

class Worker;

struct ContextOptions {
    /// No two living contexts of a process may share either.
    kxutil::contextmgr::QcrID qcrID = kxutil::contextmgr::BlessedQcrID;
    kxutil::contextmgr::QvmID qvmID = kxutil::contextmgr::BlessedQvmID;

    EvaluatorFactory evaluator = createLuaEvaluator;

    /// The command window, for the output of local requests that bring no sinks. Null stands for
    /// the process's standard output and standard error.
    boost::shared_ptr<kxutil::io::KXSink> outputSink = nullptr;
    boost::shared_ptr<kxutil::io::KXSink> errorSink = nullptr;
};

/// One runtime context: a queue, a thread and an evaluator. Any thread may make and destroy one.
///
/// Evaluations, function calls and packaged tasks run one at a time, in the order of their arrival
/// and under the big lock, which busy contexts pass round. The dequeue mode bends that order:
///
/// | `DEQUEUE_AT_...` | Runs |
/// |---|---|
/// | `PPE` | before the others, and between the statements of a running command |
/// | `NON_DEBUG_PROMPT` | while no command is stopped in the debugger |
/// | `DEBUG_PROMPT` | only while one is |
/// | `IDLE` | when nothing else is running, stopped or ready to run |
/// | `PROMPT`, any other | at either prompt |
///
/// A cancel or a maximum run time can interrupt an evaluation or a call, but not a packaged task.
/// The requests of a caller whose process is gone are cancelled, and its references released. Named
/// queues, coalescing, impersonation, auto-cancel, code types and window sizes are ignored.
class KXUTIL_EXPORT Context {
public:
    /// Returns when the context is serving. Throws `std::invalid_argument` for an id that is taken
    /// or undefined, and whatever the evaluator's factory throws.
    explicit Context(ContextOptions options = {});

    /// Discards the queued requests, interrupts the running ones and waits for them to end, with
    /// the big lock released. On the context's own thread it does not wait.
    ~Context();

    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    kxutil::contextmgr::QcrID getQcrID() const;
    kxutil::contextmgr::QvmID getQvmID() const;

private:
    std::shared_ptr<Worker> worker_;
};

}  // namespace iqm
