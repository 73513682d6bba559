#pragma once

/// Between Lua's numbers and booleans and the elements of real numeric, logical and char arrays.

#include <cstddef>

#include <lua.hpp>

#include "matrix/Array.hpp"

namespace iqm::lua {

bool isRealAndPlain(const ztArray_tag* array);

/// False, with nothing pushed, for a uint64 that no Lua integer can hold.
bool pushElement(lua_State* lua, const ztArray_tag* array, std::size_t element);

/// Stores the value at `index`. False if the array's class cannot hold it: a number may be rounded
/// to fit a floating-point class, but not to fit an integer class.
bool storeElement(lua_State* lua, int index, ztArray_tag* array, std::size_t element);

/// The number or boolean at `index`. `before`, which may be null, is what stood in its place.
matrix::ArrayPtr toScalar(lua_State* lua, int index, const ztArray_tag* before);

}  // namespace iqm::lua
