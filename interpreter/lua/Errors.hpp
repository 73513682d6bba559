#pragma once

#include <lua.hpp>

#include "kxutil/core/RuntimeException.hpp"

namespace iqm::lua {

inline constexpr const char* kRuntimeError = "Lua:runtimeError";
inline constexpr const char* kSyntaxError = "Lua:syntaxError";
inline constexpr const char* kUndefinedFunction = "Lua:undefinedFunction";

/// The error value at `index`, with the Lua functions that are now on the stack as its frames,
/// innermost first. May run the value's metamethods.
cmddistributor::RuntimeException describeError(lua_State* lua, int index);

}  // namespace iqm::lua
