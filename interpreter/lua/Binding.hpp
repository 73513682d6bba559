#pragma once

/// Makes C++ functions callable from Lua. This is Lua's C++ build: its errors are exceptions, of a
/// pointer type, so they run destructors but must never be swallowed.

#include <exception>
#include <string_view>

#include <lua.hpp>

namespace iqm::lua {

/// Runs `body`, and raises what it throws as a Lua error.
template <class Body>
int translatingExceptions(lua_State* lua, Body body) {
    try {
        return body();
    } catch (void*) {  // NOLINT(misc-throw-by-value-catch-by-reference): Lua's own error or yield
        throw;
    } catch (const std::exception& error) {
        return luaL_error(lua, "%s", error.what());
    } catch (...) {
        return luaL_error(lua, "unknown exception");
    }
}

/// Pushes a function that calls `(object.*Method)(lua)`. The value on top of the stack is popped,
/// and is at `kBoundValue` during that call.
template <auto Method, class Object>
void pushMethod(lua_State* lua, Object& object) {
    lua_pushlightuserdata(lua, &object);
    const lua_CFunction function = [](lua_State* caller) {
        auto* const self = static_cast<Object*>(lua_touserdata(caller, lua_upvalueindex(2)));
        return translatingExceptions(caller, [&] { return (self->*Method)(caller); });
    };
    lua_pushcclosure(lua, function, 2);
}

inline constexpr int kBoundValue = lua_upvalueindex(1);

/// Where `__index` and `__newindex` find their arguments: the table or userdata, the key, and the
/// value to store.
inline constexpr int kSelf = 1;
inline constexpr int kKey = 2;
inline constexpr int kNewValue = 3;

/// Puts a method in the place of the field `name` of the table on top of the stack. What the field
/// held is the method's bound value.
template <auto Method, class Object>
void setMethod(lua_State* lua, const char* name, Object& object) {
    lua_getfield(lua, -1, name);
    pushMethod<Method>(lua, object);
    lua_setfield(lua, -2, name);
}

/// Leaves the call to the standard function that `setMethod` replaced.
inline int callOriginal(lua_State* lua) {
    return lua_tocfunction(lua, kBoundValue)(lua);
}

/// The string or number at `index`. Valid while the value is on the stack.
inline std::string_view checkText(lua_State* lua, int index) {
    std::size_t size = 0;
    const char* const text = luaL_checklstring(lua, index, &size);
    return {text, size};
}

}  // namespace iqm::lua
