#include "iqm/LuaEvaluator.hpp"

#include <algorithm>
#include <exception>
#include <new>
#include <utility>

#include "fl/i18n/Text.hpp"
#include "foundation/core/util/ScopeGuard.hpp"
#include "kxutil/matrixref/MatrixRef.hpp"
#include "lua/Binding.hpp"
#include "lua/Errors.hpp"
#include "lua/Hooks.hpp"
#include "lua/Output.hpp"
#include "lua/Values.hpp"
#include "lua/Variables.hpp"

namespace iqm::lua {
namespace {

using cmddistributor::RuntimeException;
using foundation::core::util::scope_guard;
using kxutil::cmddistributor::EXECUTION_FAILED;
using matrix::ArrayPtr;

constexpr const char* kCommandChunk = "=command";

/// Pushes the global with a name such as "print" or "math.max". The name is never run as code.
void pushFunctionNamed(lua_State* lua, const std::string& name) {
    lua_pushglobaltable(lua);
    for (std::size_t begin = 0; begin <= name.size();) {
        const std::size_t end = std::min(name.find('.', begin), name.size());
        if (lua_istable(lua, -1)) {
            lua_pushlstring(lua, &name[begin], end - begin);
            lua_gettable(lua, -2);
        } else {
            lua_pushnil(lua);
        }
        lua_remove(lua, -2);
        begin = end + 1;
    }
    if (lua_isnil(lua, -1)) {
        throw RuntimeException(EXECUTION_FAILED, "there is no function named '" + name + "'",
                               kUndefinedFunction);
    }
}

/// One protected call of a C++ function, which ends in a C++ exception however it fails.
class ProtectedCall {
public:
    using Body = std::function<void(lua_State*)>;

    ProtectedCall(Hooks& hooks, Body body) : hooks_(hooks), body_(std::move(body)) {}

    void run(lua_State* lua) {
        const scope_guard restoreStack([lua, top = lua_gettop(lua)] { lua_settop(lua, top); });
        lua_pushnil(lua);
        pushMethod<&ProtectedCall::handleError>(lua, *this);
        lua_pushnil(lua);
        pushMethod<&ProtectedCall::runBody>(lua, *this);
        const int status = lua_pcall(lua, 0, 0, -2);
        if (failure_) {
            std::rethrow_exception(failure_);
        }
        if (status != LUA_OK) {
            throw describeError(lua, -1);  // no memory, or an error in the handler: both are texts
        }
    }

private:
    int runBody(lua_State* lua) {
        try {
            body_(lua);
        } catch (const std::exception&) {
            failure_ = std::current_exception();
        }
        return 0;
    }

    int handleError(lua_State* lua) {
        failure_ = std::make_exception_ptr(describeError(lua, 1));
        hooks_.breakOnError(lua);
        return 1;
    }

    Hooks& hooks_;
    Body body_;
    std::exception_ptr failure_;
};

class LuaEvaluator final : public Evaluator {
public:
    explicit LuaEvaluator(Supervisor& supervisor) : hooks_(supervisor) {
        if (!state_) {
            throw std::bad_alloc();
        }
        luaL_openlibs(state_.get());
        hooks_.install(state_.get());
        output_.install(state_.get());
        values_.install(state_.get());
        lua_pushglobaltable(state_.get());
        setMethod<&LuaEvaluator::refMetrics>(state_.get(), "refMetrics", *this);
        lua_pop(state_.get(), 1);
    }

    void evaluate(const std::u16string& command,
                  foundation::korvandata::ICustomWorkspace* workspace) override {
        const std::string code = fl::i18n::to_string(command);
        if (workspace != nullptr) {
            WorkspaceVariables variables(*workspace, values_);
            evaluateWith(code, variables);
        } else if (lua_State* const stopped = hooks_.stoppedThread()) {
            FrameVariables variables(stopped, variablesOfStoppable_);
            evaluateWith(code, variables);
        } else {
            runCommand(nullptr, [&code](lua_State* lua) {
                compile(lua, code);
                lua_call(lua, 0, 0);
            });
        }
    }

    std::vector<ArrayPtr> call(const Function& function, std::vector<ArrayPtr> arguments,
                               std::size_t outputCount) override {
        std::vector<ArrayPtr> outputs;
        runCommand(nullptr, [&](lua_State* lua) {
            pushFunction(lua, function);
            for (const ArrayPtr& argument : arguments) {
                values_.push(lua, argument.get());
            }
            lua_call(lua, lua_gettop(lua) - 1, LUA_MULTRET);
            const std::size_t count = std::min<std::size_t>(outputCount, lua_gettop(lua));
            for (std::size_t position = 0; position < count; ++position) {
                const auto* before =
                    position < arguments.size() ? arguments[position].get() : nullptr;
                ArrayPtr output = values_.toArray(lua, static_cast<int>(position) + 1, before);
                outputs.push_back(output ? std::move(output)
                                         : matrix::createArray<double>({0, 0}, {}));
            }
        });
        return outputs;
    }

    void requestCheckpoint(Clock::time_point when) noexcept override {
        hooks_.requestCheckpoint(when);
    }

private:
    int refMetrics(lua_State* lua) {
        const ArrayPtr name = matrix::create(luaL_optstring(lua, 1, "ActiveRefCount"));
        const ztArray_tag* const input = name.get();
        ztArray_tag* output = nullptr;
        kxutil::matrixref::detail::refMetrics(1, &output, 1, &input);
        values_.push(lua, ArrayPtr(output).get());
        return 1;
    }

    /// Text only: Lua does not check precompiled code.
    static void compile(lua_State* lua, const std::string& code) {
        if (luaL_loadbufferx(lua, code.data(), code.size(), kCommandChunk, "t") != LUA_OK) {
            throw RuntimeException(EXECUTION_FAILED, std::string(checkText(lua, -1)), kSyntaxError);
        }
    }

    void pushFunction(lua_State* lua, const Function& function) {
        if (const auto* const name = std::get_if<std::string>(&function)) {
            pushFunctionNamed(lua, *name);
            return;
        }
        values_.push(lua, std::get<const ztArray_tag*>(function));
        if (!lua_isfunction(lua, -1)) {
            throw RuntimeException(EXECUTION_FAILED,
                                   "the handle is not of a function of this context",
                                   kUndefinedFunction);
        }
    }

    void evaluateWith(const std::string& code, Variables& variables) {
        const Environments::Loan loan(environments_, variables);
        runCommand(&variables, [&](lua_State* lua) {
            compile(lua, code);
            loan.pushEnvironment(lua);
            lua_setupvalue(lua, -2, 1);
            lua_call(lua, 0, 0);
        });
    }

    /// A command that begins while another is under way gets a Lua thread of its own: that of the
    /// other is probably inside a hook, where Lua calls no further ones.
    void runCommand(Variables* variables, ProtectedCall::Body body) {
        lua_State* const outer = hooks_.runningThread();
        if (outer != nullptr && lua_checkstack(outer, 1) == 0) {
            throw std::bad_alloc();
        }
        lua_State* const lua = outer != nullptr ? lua_newthread(outer) : state_.get();
        const scope_guard end([this, outer, lua, previous = variablesOfStoppable_] {
            variablesOfStoppable_ = previous;
            values_.tidy(lua);
            output_.endCommand();
            if (outer != nullptr) {
                lua_pop(outer, 1);
            }
        });
        if (hooks_.stoppedThread() == nullptr) {
            variablesOfStoppable_ = variables;
        }
        values_.tidy(lua);
        const Hooks::Command command(hooks_, lua);
        ProtectedCall(hooks_, std::move(body)).run(lua);
    }

    Hooks hooks_;
    Output output_;
    Values values_;
    Environments environments_;

    /// Those of the innermost command that does not run at the debug prompt; null for the globals.
    Variables* variablesOfStoppable_ = nullptr;

    // Last, because closing it runs finalizers, which use all of the above.
    std::unique_ptr<lua_State, void (*)(lua_State*)> state_{luaL_newstate(), lua_close};
};

}  // namespace
}  // namespace iqm::lua

std::unique_ptr<iqm::Evaluator> iqm::createLuaEvaluator(Supervisor& supervisor) {
    return std::make_unique<lua::LuaEvaluator>(supervisor);
}
