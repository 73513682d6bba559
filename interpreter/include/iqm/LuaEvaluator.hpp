#pragma once

/// Lua 5.4 with its standard libraries, as an `Evaluator`. A command can do whatever its process
/// can, `os.execute` included.
///
/// **Output.** `print`, `io.stdout` and `io.stderr` lead to the request's sinks. `print` flushes.
///
/// **Errors.** `error({id = "demo:full", message = "No room."})` chooses the exception's id, which
/// is otherwise "Lua:runtimeError", "Lua:syntaxError" or "Lua:undefinedFunction".
///
/// **Values.**
///
/// | Array | Lua |
/// |---|---|
/// | double, integer or logical scalar | float, integer, boolean |
/// | char row | string; one that is not UTF-8 leaves as a uint8 row |
/// | cell | sequence; a new one of only numbers or only booleans leaves as such a row |
/// | 1-by-1 struct | table with string keys |
/// | function handle | function |
/// | any other | userdata with `#a`, `a[i]`, `a[i] = x` and `==`, which shares the array's data |
/// | 0-by-0 double | what a `nil` output becomes |
///
/// A table that came from an array goes back with that array's shape and order of fields. A number
/// leaves as an int64 or a double, unless it fits the class of the number that came in its place:
/// the same element of such a table, or the argument with the position of its output.
/// `refMetrics()` counts the process's references, and `refMetrics("TotalRefCount")` their uses.
///
/// **Workspaces.** With a caller's workspace, a global name is looked up there and then among Lua's
/// globals; an assignment sets it there, and `nil` clears it. Each read gives a copy, so assign a
/// changed table again. A workspace takes no functions: keep those local, or in `_G`.
///
/// **Debugging.** A `LineBreakpoint` names a file as `dofile` or `require` got it, a chunk as
/// `load` did (without "@" or "="), or "command" for the text of a command. At the debug prompt
/// commands see the local variables of the stopped function, and `debug.resume()` lets it go on.
///
/// **Signals.** Lua runs at full speed, without a hook, until a checkpoint is due. A SIGURG, sent
/// to the context's thread alone, then sets one. Others go on to the handler that was there before
/// the first evaluator; do not replace the handler afterwards. Lua runs no hook in a finalizer or a
/// C function, so a command that is interrupted there stops when that returns.

#include <memory>

#include "foundation/Export.hpp"
#include "iqm/Evaluator.hpp"

namespace iqm {

/// An `EvaluatorFactory`. A thread can have one such evaluator at a time.
KXUTIL_EXPORT std::unique_ptr<Evaluator> createLuaEvaluator(Supervisor& supervisor);

}  // namespace iqm
