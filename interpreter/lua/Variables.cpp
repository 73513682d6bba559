/*
 * Serves the global names that Lua code reads and writes from a caller's workspace or from the
 * variables of a stopped Lua function. A loan's environment is a table whose metamethods lead to
 * `get` and `set`, which find the loan by its number and hand the name to its `Variables`. When
 * these answer false, or the loan is over, the same access goes to Lua's table of globals instead.
 */
#include "lua/Variables.hpp"

#include <stdexcept>
#include <string_view>

#include "lua/Binding.hpp"

namespace iqm::lua {
namespace {

using foundation::korvandata::Array;

/// A named variable of the innermost Lua function of a thread that is not running.
class FrameSlot {
public:
    // Without stack room on the stopped thread or a Lua frame, both numbers stay 0 and `exists` is
    // false. Upvalues are searched only if no local matches, because a local hides an upvalue of
    // the same name.
    FrameSlot(lua_State* thread, std::string_view name) : thread_(thread) {
        if (lua_checkstack(thread, 3) != 0 && findFrame()) {
            findLocal(name);
            if (local_ == 0) {
                findUpvalue(name);
            }
        }
    }

    bool exists() const { return local_ != 0 || upvalue_ != 0; }

    void pushTo(lua_State* lua) {
        if (local_ != 0) {
            lua_getlocal(thread_, &frame_, local_);
        } else {
            // An upvalue is reached through its function, which is pushed first and then removed
            // from below the value, so that the thread's stack ends up as it was.
            lua_getinfo(thread_, "f", &frame_);
            lua_getupvalue(thread_, -1, upvalue_);
            lua_remove(thread_, -2);
        }
        lua_xmove(thread_, lua, 1);
    }

    void popFrom(lua_State* lua) {
        if (local_ != 0) {
            lua_xmove(lua, thread_, 1);
            lua_setlocal(thread_, &frame_, local_);
        } else {
            lua_getinfo(thread_, "f", &frame_);
            // The value must arrive after the function, as `lua_setupvalue` takes it from the top
            // and expects the function at -2.
            lua_xmove(lua, thread_, 1);
            lua_setupvalue(thread_, -2, upvalue_);
            lua_pop(thread_, 1);
        }
    }

private:
    bool findFrame() {
        for (int level = 0; lua_getstack(thread_, level, &frame_) != 0; ++level) {
            lua_getinfo(thread_, "l", &frame_);
            // A C function has no current line and gives -1, so the search goes on to its caller.
            if (frame_.currentline >= 0) {
                return true;
            }
        }
        return false;
    }

    /// Of several with one name, the last hides the others.
    void findLocal(std::string_view name) {
        for (int number = 1; const char* found = lua_getlocal(thread_, &frame_, number); ++number) {
            lua_pop(thread_, 1);
            local_ = found == name ? number : local_;
        }
    }

    void findUpvalue(std::string_view name) {
        lua_getinfo(thread_, "f", &frame_);
        for (int number = 1; const char* found = lua_getupvalue(thread_, -1, number); ++number) {
            lua_pop(thread_, 1);
            upvalue_ = found == name ? number : upvalue_;
        }
        lua_pop(thread_, 1);
    }

    lua_State* thread_;
    lua_Debug frame_{};
    int local_ = 0;
    int upvalue_ = 0;
};

}  // namespace

bool WorkspaceVariables::push(lua_State* lua, const char* name) {
    if (unhiddenGlobals_.contains(name)) {
        return false;
    }
    const Array value = workspace_.getVariable(name);
    if (value.view() != nullptr) {
        values_.push(lua, value.view());
    } else if (lua_getglobal(lua, name) != LUA_TNIL) {
        // Only a global that has a value is remembered. A name that is nil in both places is
        // looked up in the workspace again next time.
        unhiddenGlobals_.emplace(name);
    }
    return true;
}

bool WorkspaceVariables::assign(lua_State* lua, const char* name, int value) {
    matrix::ArrayPtr array = values_.toArray(lua, value);
    if (!array) {
        workspace_.clearVariable(name);
    } else if (ztDoesArrayContainObjects(array.get())) {
        throw std::runtime_error(std::string("cannot store a function or an object as '") + name +
                                 "' in the caller's workspace");
    } else {
        // If the entry stayed, `push` would go on answering false and the value stored here would
        // remain hidden behind the global.
        unhiddenGlobals_.erase(name);
        workspace_.setVariables({name}, {Array::fromMatrix(std::move(array))});
    }
    return true;
}

bool FrameVariables::push(lua_State* lua, const char* name) {
    // A variable that exists ends the search even if it holds nil.
    if (FrameSlot slot(stopped_, name); slot.exists()) {
        slot.pushTo(lua);
        return true;
    }
    return outer_ != nullptr && outer_->push(lua, name);
}

bool FrameVariables::assign(lua_State* lua, const char* name, int value) {
    if (FrameSlot slot(stopped_, name); slot.exists()) {
        lua_pushvalue(lua, value);
        slot.popFrom(lua);
        return true;
    }
    return outer_ != nullptr && outer_->assign(lua, name, value);
}

Environments::Loan::Loan(Environments& environments, Variables& variables)
    : environments_(environments), number_(++environments.loanCount_) {
    environments.loans_.emplace_back(number_, &variables);
}

Environments::Loan::~Loan() {
    // Drops the last loan, whichever that is, so loans must end in the reverse order of their
    // making.
    environments_.loans_.pop_back();
}

void Environments::Loan::pushEnvironment(lua_State* lua) const {
    // Lua calls these metamethods only for absent keys. The table is left empty, and `set` stores
    // elsewhere, so that later uses of a name still arrive here.
    lua_newtable(lua);
    lua_createtable(lua, 0, 2);
    lua_pushinteger(lua, number_);
    pushMethod<&Environments::get>(lua, environments_);
    lua_setfield(lua, -2, "__index");
    lua_pushinteger(lua, number_);
    pushMethod<&Environments::set>(lua, environments_);
    lua_setfield(lua, -2, "__newindex");
    lua_setmetatable(lua, -2);
}

Variables* Environments::variablesInUse(lua_State* lua) const {
    if (lua_type(lua, kKey) == LUA_TSTRING) {
        for (const auto& [number, variables] : loans_) {
            // Numbers count up and are not reused: a function kept from loan 3 finds no match
            // while only loan 4 is in force.
            if (number == lua_tointeger(lua, kBoundValue)) {
                return variables;
            }
        }
    }
    return nullptr;
}

int Environments::get(lua_State* lua) {
    lua_settop(lua, kKey);
    Variables* const variables = variablesInUse(lua);
    if (variables == nullptr || !variables->push(lua, lua_tostring(lua, kKey))) {
        // The globals replace the environment at `kSelf`, which leaves the key on top, where
        // `lua_gettable` takes it.
        lua_pushglobaltable(lua);
        lua_replace(lua, kSelf);
        lua_gettable(lua, kSelf);
    }
    return 1;
}

int Environments::set(lua_State* lua) {
    lua_settop(lua, kNewValue);
    Variables* const variables = variablesInUse(lua);
    if (variables == nullptr || !variables->assign(lua, lua_tostring(lua, kKey), kNewValue)) {
        lua_pushglobaltable(lua);
        lua_replace(lua, kSelf);
        lua_settable(lua, kSelf);
    }
    return 0;
}

}  // namespace iqm::lua
