#pragma once

#include <memory>

#include "context/BigLock.hpp"
#include "context/Breakpoints.hpp"
#include "context/CommandWindow.hpp"
#include "context/Execution.hpp"
#include "iqm/Context.hpp"
#include "queue/Inbox.hpp"

namespace iqm {

/// What a context's thread does: it takes requests from the inbox, runs them and answers. Requests
/// nest, at a checkpoint, at the debug prompt and for a thread that waits for its own request.
///
/// Made and destroyed under the big lock, and with the context's execution instance active. Only
/// `requestCheckpoint` is for other threads.
class Engine final : private Supervisor {
public:
    Engine(const ContextOptions& options, Inbox& inbox, Breakpoints& breakpoints);
    ~Engine() override;

    /// Returns when the inbox is closed. Call it without the big lock.
    void serve();

    /// Does nothing unless the request is queued.
    void runNow(const IDType& id);

    void requestCheckpoint() noexcept;

private:
    /// A request while it runs.
    struct Run {
        Request& request;
        Clock::time_point deadline;
        bool isSuspended = false;
        bool wasToldToStop = false;
    };
    class Suspension;

    Verdict checkpoint() override;
    Verdict debugLoop() override;
    bool resume() override;
    bool hasLineBreakpoints() const override;
    bool breaksAt(std::string_view file, int line) const override;
    bool breaksOnError() const override;

    template <class Selector>
    void runNext(const Selector& selector, DequeueMode takenAt);
    ResultPtr runWithSurroundings(Request& request);
    ResultPtr runWithOutput(Run& run);

    bool isInterrupted() const;
    bool wasStopped(Run& run) const;
    Verdict interruptOr(Verdict otherwise);
    DequeuePoint pointWithinCommand() const;
    void scheduleCheckpoint();

    Inbox& inbox_;
    Breakpoints& breakpoints_;
    CommandWindow window_;

    Run* current_ = nullptr;  // the innermost
    enum class DebugPrompt { None, Waiting, Resumed } debugPrompt_ = DebugPrompt::None;

    // Last, because the evaluator may consult its supervisor from first to last.
    std::unique_ptr<Evaluator> evaluator_;
    biglock::Membership membership_;
};

}  // namespace iqm
