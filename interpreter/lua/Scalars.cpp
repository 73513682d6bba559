/*
 * Moves single values between the Lua stack and array elements, picking the element type at run
 * time through visitElementType. pushElement and storeElement expect an array that passed
 * isRealAndPlain and an element within it, as they check neither. toScalar makes a new 1-by-1
 * array and, for an integer, first tries the integer class of the value it replaces.
 */
#include "lua/Scalars.hpp"

#include <cmath>
#include <cstdint>
#include <optional>
#include <type_traits>

namespace iqm::lua {
namespace {

template <class T>
std::optional<T> read(lua_State* lua, int index) {
    // The type is tested first because Lua's own conversion would turn the string "12" into a
    // number.
    if (lua_type(lua, index) != (std::is_same_v<T, bool> ? LUA_TBOOLEAN : LUA_TNUMBER)) {
        return std::nullopt;
    }
    if constexpr (std::is_same_v<T, bool>) {
        return lua_toboolean(lua, index) != 0;
    } else if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(lua_tonumber(lua, index));
    } else {
        int isWhole = 0;
        const lua_Integer value = lua_tointegerx(lua, index, &isWhole);
        const auto narrowed = static_cast<T>(value);
        // 300 narrowed to uint8 is 44, which does not widen back to 300. For uint64, -1 does come
        // back as -1, so the sign needs its own test.
        const bool fits =
            static_cast<lua_Integer>(narrowed) == value && (std::is_signed_v<T> || value >= 0);
        return isWhole != 0 && fits ? std::optional(narrowed) : std::nullopt;
    }
}

}  // namespace

bool isRealAndPlain(const ztArray_tag* array) {
    return matrix::isPlain(ztGetClassID(array)) && !ztIsComplex(array);
}

bool pushElement(lua_State* lua, const ztArray_tag* array, std::size_t element) {
    return matrix::visitElementType(ztGetClassID(array), [&]<class T>(T) {
        const T value = matrix::elements<T>(array)[element];
        if constexpr (std::is_same_v<T, bool>) {
            lua_pushboolean(lua, value ? 1 : 0);
        } else if constexpr (std::is_floating_point_v<T>) {
            lua_pushnumber(lua, value);
        } else if (std::is_unsigned_v<T> && static_cast<lua_Integer>(value) < 0) {
            // From 2^63 on, a uint64 turns negative as a lua_Integer.
            return false;
        } else {
            lua_pushinteger(lua, static_cast<lua_Integer>(value));
        }
        return true;
    });
}

bool storeElement(lua_State* lua, int index, ztArray_tag* array, std::size_t element) {
    return matrix::visitElementType(ztGetClassID(array), [&]<class T>(T) {
        const std::optional<T> value = read<T>(lua, index);
        if (value) {
            matrix::writableElements<T>(array)[element] = *value;
        }
        return value.has_value();
    });
}

matrix::ArrayPtr toScalar(lua_State* lua, int index, const ztArray_tag* before) {
    using enum ztArrayType;
    if (lua_isboolean(lua, index)) {
        return matrix::createScalar(lua_toboolean(lua, index) != 0);
    }
    const ztArrayType previous =
        ztGetNumberOfElements(before) == 1 ? ztGetClassID(before) : Unknown;
    // A float such as 2.0 never becomes an integer class here. In place of a single, 0.5 stays
    // single, but 0.1 becomes double because rounding would change it; NaN equals nothing, so it
    // has a test of its own.
    if (lua_isinteger(lua, index) == 0) {
        const double value = lua_tonumber(lua, index);
        const auto single = static_cast<float>(value);
        const bool staysSingle = previous == Single && (single == value || std::isnan(value));
        return staysSingle ? matrix::createScalar(single) : matrix::createScalar(value);
    }
    // In place of a uint8, the integer 200 stays uint8, while 300 does not fit and falls through
    // to int64.
    if (previous >= Int8 && previous <= UInt64) {
        matrix::ArrayPtr scalar = matrix::detail::do_create_numeric({1, 1}, previous);
        if (storeElement(lua, index, scalar.get(), 0)) {
            return scalar;
        }
    }
    return matrix::createScalar<std::int64_t>(lua_tointeger(lua, index));
}

}  // namespace iqm::lua
