#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <lua.hpp>

#include "lua/Functions.hpp"
#include "matrix/Array.hpp"

namespace iqm::lua {

/// Converts between arrays and Lua values, by the table in iqm/LuaEvaluator.hpp. A value that has
/// no counterpart, or is nested without end, throws `std::runtime_error`. It must outlive the
/// state.
class Values {
public:
    /// Defines the userdata in which arrays are boxed.
    void install(lua_State* lua);

    /// Null becomes nil.
    void push(lua_State* lua, const ztArray_tag* array);

    /// Nil becomes null. `before` is what stood in the value's place, if anything did.
    matrix::ArrayPtr toArray(lua_State* lua, int index, const ztArray_tag* before = nullptr);

    /// Lets go of dropped functions, and has the collector make up for the data of boxed arrays,
    /// whose size it cannot see.
    void tidy(lua_State* lua);

private:
    bool pushAsLuaValue(lua_State* lua, const ztArray_tag* array);
    void pushBoxed(lua_State* lua, const ztArray_tag* array);
    void pushTable(lua_State* lua, const ztArray_tag* container);

    matrix::ArrayPtr fromTable(lua_State* lua, int table);
    matrix::ArrayPtr toCell(lua_State* lua, int table, std::size_t size, const ztArray_tag* origin);
    matrix::ArrayPtr toStruct(lua_State* lua, int table, std::vector<std::string> names,
                              const ztArray_tag* origin);

    int getElement(lua_State* lua);
    int setElement(lua_State* lua);
    int countElements(lua_State* lua);
    int compare(lua_State* lua);
    int describe(lua_State* lua);
    int release(lua_State* lua);

    Functions functions_;
    std::size_t unseenBytes_ = 0;
};

}  // namespace iqm::lua
