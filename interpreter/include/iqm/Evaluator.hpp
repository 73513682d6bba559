#pragma once

/// The seam between a context and a language. The context owns the queue, the thread and the
/// messages, and gives an `Evaluator` one command at a time; the evaluator owns the language, and
/// consults the context's `Supervisor` while a command runs. LuaEvaluator.hpp is one such language.
///
/// An evaluator is made, used and destroyed on its context's thread, under the big lock and with
/// the context's execution instance active. It writes its output to the command window
/// (`kxutil::io::ActiveCmdWinSinkProxy`), which the context points at each request's sinks.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "foundation/Export.hpp"
#include "foundation/korvandata/Workspace.hpp"
#include "matrix/Array.hpp"

namespace iqm {

using Clock = std::chrono::steady_clock;

/// What an evaluator asks its context, on the context's thread.
class KXUTIL_EXPORT Supervisor {
public:
    enum class Verdict {
        Continue,
        Break,      ///< call `debugLoop`
        Interrupt,  ///< end the command soon, in any way: it will be reported as interrupted
    };

    /// To be called between two statements of a command, at least when `requestCheckpoint` has
    /// asked for it. Runs the requests that cannot wait, and lets other contexts have the big lock.
    virtual Verdict checkpoint() = 0;

    /// Stops the command at the debug prompt, and runs requests there until one calls `resume` or
    /// the command is interrupted. Never answers `Break`.
    virtual Verdict debugLoop() = 0;

    /// Ends the debug loop once the running request is over. False when no command is stopped.
    virtual bool resume() = 0;

    /// Where a command is to call `debugLoop`. They change only together with a requested
    /// checkpoint, and are all false for the commands that run at the debug prompt.
    virtual bool hasLineBreakpoints() const = 0;
    virtual bool breaksAt(std::string_view file, int line) const = 0;
    virtual bool breaksOnError() const = 0;

protected:
    virtual ~Supervisor() = default;
};

/// A language. `evaluate` and `call` report an error by throwing: a
/// `cmddistributor::RuntimeException` reaches the caller as it is, any other exception as its text.
/// Both are entered again while they are in `checkpoint` or `debugLoop`, or writing output.
class KXUTIL_EXPORT Evaluator {
public:
    /// A function's name, or a function handle.
    using Function = std::variant<std::string, const ztArray_tag*>;

    virtual ~Evaluator() = default;

    /// The command's variables live in `workspace` or, if that is null, in the evaluator's own. The
    /// workspace is lent for this call only.
    virtual void evaluate(const std::u16string& command,
                          foundation::korvandata::ICustomWorkspace* workspace) = 0;

    /// Returns the function's first `outputCount` outputs, or all if it has fewer. None is null.
    virtual std::vector<matrix::ArrayPtr> call(const Function& function,
                                               std::vector<matrix::ArrayPtr> arguments,
                                               std::size_t outputCount) = 0;

    /// Asks the running command, or else the next, for a checkpoint at `when` or soon after. Any
    /// checkpoint settles all earlier requests, so an evaluator that makes one every millisecond or
    /// so anyway has nothing to do here. Called on any thread, with locks held: only take note.
    virtual void requestCheckpoint(Clock::time_point when) noexcept = 0;
};

/// The supervisor outlives the evaluator.
using EvaluatorFactory = std::function<std::unique_ptr<Evaluator>(Supervisor& supervisor)>;

}  // namespace iqm
