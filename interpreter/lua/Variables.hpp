#pragma once

/// Where a command's global names lead when that is not, or not only, Lua's table of globals.

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <lua.hpp>

#include "foundation/korvandata/Workspace.hpp"
#include "lua/Values.hpp"

namespace iqm::lua {

/// Both operations answer false, having done nothing, to leave the name to Lua's globals.
class Variables {
public:
    virtual ~Variables() = default;

    virtual bool push(lua_State* lua, const char* name) = 0;
    virtual bool assign(lua_State* lua, const char* name, int value) = 0;
};

/// A caller's workspace.
class WorkspaceVariables final : public Variables {
public:
    WorkspaceVariables(foundation::korvandata::ICustomWorkspace& workspace, Values& values)
        : workspace_(workspace), values_(values) {}

    bool push(lua_State* lua, const char* name) override;
    bool assign(lua_State* lua, const char* name, int value) override;

private:
    foundation::korvandata::ICustomWorkspace& workspace_;
    Values& values_;

    /// Lua's globals that the workspace was found not to hide. Asking again for each use of `print`
    /// would cost a round trip.
    std::set<std::string, std::less<>> unhiddenGlobals_;
};

/// The locals and upvalues of the innermost Lua function of `stopped`, and then `outer`, if any.
class FrameVariables final : public Variables {
public:
    FrameVariables(lua_State* stopped, Variables* outer) : stopped_(stopped), outer_(outer) {}

    bool push(lua_State* lua, const char* name) override;
    bool assign(lua_State* lua, const char* name, int value) override;

private:
    lua_State* stopped_;
    Variables* outer_;
};

/// Makes the `_ENV` tables that lead to `Variables`. It must outlive the Lua state.
class Environments {
public:
    /// Lends `variables` for the time of one command. A function that outlives the command finds
    /// Lua's globals in their place. Loans nest.
    class Loan {
    public:
        Loan(Environments& environments, Variables& variables);
        ~Loan();
        Loan(const Loan&) = delete;
        Loan& operator=(const Loan&) = delete;

        void pushEnvironment(lua_State* lua) const;

    private:
        Environments& environments_;
        lua_Integer number_;
    };

private:
    /// Those of the environment that is being indexed with a name; otherwise null.
    Variables* variablesInUse(lua_State* lua) const;

    int get(lua_State* lua);
    int set(lua_State* lua);

    lua_Integer loanCount_ = 0;
    std::vector<std::pair<lua_Integer, Variables*>> loans_;
};

}  // namespace iqm::lua
