#include "context/Engine.hpp"

#include <algorithm>
#include <list>
#include <optional>
#include <stdexcept>
#include <utility>

#include "foundation/core/util/ScopeGuard.hpp"
#include "foundation/msg_svc/exchange/SendBatch.hpp"
#include "kxutil/capabilities/Capabilities.hpp"
#include "kxutil/core/RequestIdAdapter.hpp"
#include "kxutil/io/StructuredOutput.hpp"
#include "kxutil/workspace/Interruption.hpp"

namespace iqm {
namespace {

using cmddistributor::DebugLoopEvent;
using cmddistributor::IIPResult;
using cmddistributor::RequestIdAdapter;
using cmddistributor::RuntimeException;
using foundation::core::util::scope_guard;
using kxutil::capabilities_api::management::fetchAndStoreCapabilities;

constexpr Clock::time_point kNever = Clock::time_point::max();
constexpr Clock::time_point kAtOnce = Clock::time_point::min();

/// Puts a request's id, capabilities, receivers of structured output and what ends its waits for a
/// caller's workspace in force. A packaged task's waits have no deadline, like the task.
class Surroundings {
public:
    Surroundings(Request& request, Clock::time_point deadline)
        : outerID_(RequestIdAdapter().getRequestId()),
          workspaceWaits_(request.workspaceWaits(), request.isInterruptible() ? deadline : kNever) {
        RequestIdAdapter::setRequestId(request.id);
        outerCapabilities_ = fetchAndStoreCapabilities(request.capabilities);
        for (const auto& [tag, receiver] : request.structuredOutputTags) {
            redirections_.emplace_back(tag, receiver);
        }
    }

    ~Surroundings() {
        fetchAndStoreCapabilities(outerCapabilities_);
        RequestIdAdapter::setRequestId(outerID_);
    }

    Surroundings(const Surroundings&) = delete;
    Surroundings& operator=(const Surroundings&) = delete;

private:
    IDType outerID_;
    capabilities::CapabilityList outerCapabilities_;
    std::list<kxutil::io::ScopedStructuredOutputRedirection> redirections_;
    kxutil::workspace::Interruption::InForce workspaceWaits_;
};

std::unique_ptr<Evaluator> makeEvaluator(const EvaluatorFactory& factory, Supervisor& supervisor) {
    std::unique_ptr<Evaluator> evaluator = factory ? factory(supervisor) : nullptr;
    if (!evaluator) {
        throw std::invalid_argument("a context needs an evaluator");
    }
    return evaluator;
}

/// `error` is what the evaluator made of the interruption, if anything. It knows where that was.
RuntimeException interruptionOf(const Request& request,
                                const std::optional<RuntimeException>& error) {
    return RuntimeException(
        kxutil::cmddistributor::EXECUTION_INTERRUPTED, request.interruption(), "iqm:interrupted",
        error ? error->getFunctionName() : std::string(),
        error ? error->getStackFrames() : std::vector<cmddistributor::StackFrame>());
}

}  // namespace

/// Sets the running request aside, unless there is none or it is aside already.
class Engine::Suspension {
public:
    explicit Suspension(Engine& engine)
        : engine_(engine),
          run_(engine.current_ != nullptr && !engine.current_->isSuspended ? engine.current_
                                                                           : nullptr) {
        if (run_ != nullptr) {
            run_->isSuspended = true;
            run_->request.events.publish<cmddistributor::IIPSuspendedEvent>(run_->request.id);
        }
    }

    ~Suspension() {
        if (run_ != nullptr) {
            run_->request.events.publish<cmddistributor::IIPResumedEvent>(run_->request.id);
            run_->isSuspended = false;
            engine_.scheduleCheckpoint();
        }
    }

    Suspension(const Suspension&) = delete;
    Suspension& operator=(const Suspension&) = delete;

private:
    Engine& engine_;
    Run* const run_;
};

Engine::Engine(const ContextOptions& options, Inbox& inbox, Breakpoints& breakpoints)
    : inbox_(inbox),
      breakpoints_(breakpoints),
      window_(options.outputSink, options.errorSink),
      evaluator_(makeEvaluator(options.evaluator, *this)),
      membership_(*evaluator_) {}

Engine::~Engine() = default;

void Engine::serve() {
    // Open while requests follow each other without a pause, so that their answers leave together.
    std::optional<foundation::msg_svc::exchange::SendBatch> batch;
    while (inbox_.wait(DequeuePoint::Prompt)) {
        runNext(DequeuePoint::Prompt, DequeueMode::DEQUEUE_AT_PROMPT);
        if (!inbox_.hasRequestFor(DequeuePoint::Prompt)) {
            batch.reset();
        } else if (!batch) {
            batch.emplace();
        }
    }
}

void Engine::runNow(const IDType& id) {
    const Suspension suspension(*this);
    runNext(id, DequeueMode::DEQUEUE_AT_PAUSE);
}

void Engine::requestCheckpoint() noexcept {
    evaluator_->requestCheckpoint(kAtOnce);
}

// A request stays queued, and so can be cancelled, until the lock is there. Its answer is given
// without the lock, which the caller may want as soon as it wakes.
template <class Selector>
void Engine::runNext(const Selector& selector, DequeueMode takenAt) {
    RequestPtr request;
    ResultPtr result;
    {
        const biglock::Turn turn;
        biglock::stepAsideIfDue();
        request = inbox_.begin(selector);
        if (!request) {
            return;
        }
        result = runWithSurroundings(*request);
        inbox_.endInnermost();
    }
    request->finish(std::move(result), takenAt);
}

ResultPtr Engine::runWithSurroundings(Request& request) {
    const bool isLimited = request.maxRunTime.count() >= 0;
    Run run{request, isLimited ? Clock::now() + request.maxRunTime : kNever};
    const scope_guard leave([this, outer = std::exchange(current_, &run)] { current_ = outer; });
    try {
        const Surroundings surroundings(request, run.deadline);
        request.events.publish<cmddistributor::IIPStartedEvent>(request.id);
        scheduleCheckpoint();
        return runWithOutput(run);
    } catch (...) {
        return std::make_unique<IIPResult>(request.id, currentError());
    }
}

ResultPtr Engine::runWithOutput(Run& run) {
    const Request& request = run.request;
    const CommandWindow::Redirection sinks(request);
    sinks.activate();

    ResultPtr result;
    std::optional<RuntimeException> error;
    const auto attempt = [&error](const auto& step) {
        try {
            step();
        } catch (...) {
            error = error ? *error : currentError();
        }
    };
    attempt([&] { result = execute(request, *evaluator_); });
    attempt([&] { window_.flush(); });
    if (wasStopped(run)) {
        error = interruptionOf(request, error);
    } else if (error) {
        showToUser(request, *error);
    }
    attempt([&] { sinks.deactivate(); });
    return error ? std::make_unique<IIPResult>(request.id, *error) : std::move(result);
}

Supervisor::Verdict Engine::checkpoint() {
    if (current_ == nullptr) {
        return Verdict::Continue;
    }
    biglock::stepAsideIfDue();
    const DequeuePoint point = pointWithinCommand();
    if (!isInterrupted() && inbox_.hasRequestFor(point)) {
        window_.flush();
        const Suspension suspension(*this);
        do {
            runNext(point, DequeueMode::DEQUEUE_AT_PPE);
        } while (!isInterrupted() && inbox_.hasRequestFor(point));
    }
    const bool mustBreak = debugPrompt_ == DebugPrompt::None && breakpoints_.isBreakInWanted();
    scheduleCheckpoint();
    return interruptOr(mustBreak ? Verdict::Break : Verdict::Continue);
}

Supervisor::Verdict Engine::debugLoop() {
    if (current_ == nullptr || debugPrompt_ != DebugPrompt::None) {
        return Verdict::Continue;
    }
    const Request& stopped = current_->request;
    window_.flush();
    {
        const Suspension suspension(*this);
        debugPrompt_ = DebugPrompt::Waiting;
        stopped.events.publish<DebugLoopEvent>(stopped.id, DebugLoopEvent::ENTERED,
                                               kxutil::prompt::DEBUG_PROMPT);
        {
            const biglock::Recess recess;
            while (debugPrompt_ == DebugPrompt::Waiting &&
                   inbox_.wait(DequeuePoint::DebugPrompt, current_->deadline)) {
                runNext(DequeuePoint::DebugPrompt, DequeueMode::DEQUEUE_AT_DEBUG_PROMPT);
            }
        }
        if (std::exchange(debugPrompt_, DebugPrompt::None) == DebugPrompt::Waiting) {
            breakpoints_.forgetBreakIn();
        }
        stopped.events.publish<DebugLoopEvent>(stopped.id, DebugLoopEvent::EXITED,
                                               kxutil::prompt::DEBUG_PROMPT);
    }
    return interruptOr(Verdict::Continue);
}

bool Engine::resume() {
    if (debugPrompt_ == DebugPrompt::None) {
        return false;
    }
    // Here and not later: once the caller knows of the resumption, its next break-in counts.
    breakpoints_.forgetBreakIn();
    debugPrompt_ = DebugPrompt::Resumed;
    return true;
}

bool Engine::hasLineBreakpoints() const {
    return debugPrompt_ == DebugPrompt::None && breakpoints_.hasLines();
}

bool Engine::breaksAt(std::string_view file, int line) const {
    return hasLineBreakpoints() && breakpoints_.hasLine(file, line);
}

// An interrupted command does not stop at its error, which may be how its wait for a workspace
// ended.
bool Engine::breaksOnError() const {
    return debugPrompt_ == DebugPrompt::None && breakpoints_.breaksOnError() &&
           (current_ == nullptr || !isInterrupted());
}

bool Engine::isInterrupted() const {
    if (current_->deadline != kNever && Clock::now() >= current_->deadline) {
        current_->request.interrupt("The request exceeded its maximum run time.");
    }
    return current_->request.interruption() != nullptr;
}

// A wait for a workspace that was interrupted ends the command as the interruption would have
// ended it there, also if the command caught the error.
bool Engine::wasStopped(Run& run) const {
    return run.wasToldToStop || (run.request.workspaceWaits().hasEndedAWait() && isInterrupted());
}

Supervisor::Verdict Engine::interruptOr(Verdict otherwise) {
    current_->wasToldToStop = isInterrupted();
    return current_->wasToldToStop ? Verdict::Interrupt : otherwise;
}

DequeuePoint Engine::pointWithinCommand() const {
    return RequestQueue::isUrgent(current_->request) ? DequeuePoint::BetweenUrgentStatements
                                                     : DequeuePoint::BetweenStatements;
}

/// A checkpoint settles all that were requested, also those meant for an outer command. So whenever
/// a command gets the thread, it asks again for what it needs.
void Engine::scheduleCheckpoint() {
    if (!current_->request.isInterruptible()) {
        return;
    }
    const bool isNeededNow = isInterrupted() || inbox_.hasRequestFor(pointWithinCommand()) ||
                             (debugPrompt_ == DebugPrompt::None && breakpoints_.isBreakInWanted());
    const Clock::time_point when =
        isNeededNow ? kAtOnce : std::min(current_->deadline, biglock::endOfSlice());
    if (when != kNever) {
        evaluator_->requestCheckpoint(when);
    }
}

}  // namespace iqm
