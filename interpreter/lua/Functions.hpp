#pragma once

#include <memory>
#include <unordered_map>

#include <lua.hpp>

#include "matrix/Array.hpp"

namespace iqm::lua {

/// The function handles of one Lua state. A handle keeps its function alive, and all the handles of
/// one function are equal. Handles may be dropped on any thread, and may outlive the state.
class Functions {
public:
    Functions();

    /// A handle of the function at `index`.
    matrix::ArrayPtr toHandle(lua_State* lua, int index);

    /// False, with nothing pushed, for a handle that something else has made.
    bool push(lua_State* lua, const ztArray_tag* handle) const;

    /// Leaves the functions whose last handle is gone to the garbage collector.
    void releaseDropped(lua_State* lua);

private:
    class Target;
    struct Dropped;

    std::shared_ptr<Dropped> dropped_;
    std::unordered_map<const void*, std::weak_ptr<Target>> targets_;  // by the function's address
};

}  // namespace iqm::lua
