/*
 * Turns arrays into Lua values and back. push gives plain Lua values where they can stand for the
 * array, tables for cells and 1-by-1 structs, and otherwise a userdata box whose metatable answers
 * indexing, length, comparison and printing. pushTable ties each table, through the registry, to
 * the array it came from; toArray looks up that origin to restore the shape, field order and
 * absent elements that a table cannot show. install must come before the first push, and tidy
 * keeps the collector in step with the boxed data.
 */
#include "lua/Values.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>

#include "fl/i18n/Text.hpp"
#include "foundation/core/util/NestingGuard.hpp"
#include "lua/Binding.hpp"
#include "lua/Scalars.hpp"

namespace iqm::lua {
namespace {

using foundation::core::util::NestingGuard;
using matrix::ArrayPtr;
using matrix::Dimensions;

// Keys of the registry.
constexpr const char* kBox = "iqm.array";
constexpr const char* kOrigins = "iqm.origins";  // from a table, weakly, to the array that it was

// Every level of a nested push or toArray reserves these anew, since Lua does not grow the stack
// for C code by itself.
constexpr int kStackSlotsPerLevel = 8;
constexpr std::size_t kBytesPerCollectorStep = 1 << 20;
constexpr std::size_t kMaxUnseenBytes = 128 << 20;
constexpr lua_Integer kMaxExactInDouble = lua_Integer{1} << std::numeric_limits<double>::digits;

bool hasDimensions(const ztArray_tag* array, std::size_t rows, std::size_t columns) {
    const Dimensions& dimensions = ztGetDimensions(array);
    return dimensions.size() == 2 && dimensions[0] == rows && dimensions[1] == columns;
}

/// False, with nothing pushed, for a char array that a string would not give back unchanged.
bool pushText(lua_State* lua, const ztArray_tag* array) {
    const auto units = matrix::elements<char16_t>(array);
    // An empty array must be 0-by-0 and any other a single row; a 1-by-0 or 2-by-3 char array ends
    // up in a box.
    if (!hasDimensions(array, units.empty() ? 0 : 1, units.size())) {
        return false;
    }
    const std::u16string_view text(units.data(), units.size());
    const std::string bytes = fl::i18n::to_string(text);
    // A replacement character may be part of the text or stand for a unit that could not be
    // encoded, such as half a surrogate pair. Only the way back tells which, and it is tried only
    // when one is found.
    if (bytes.find("\uFFFD") != std::string::npos && fl::i18n::to_ustring(bytes) != text) {
        return false;
    }
    lua_pushlstring(lua, bytes.data(), bytes.size());
    return true;
}

// Bytes that do not survive the trip to UTF-16 and back become a 1-by-n uint8 array, so binary
// data held in a string is kept byte for byte.
ArrayPtr fromString(std::string_view bytes) {
    const std::u16string text = fl::i18n::to_ustring(bytes);
    if (text.find(u'\uFFFD') == std::u16string::npos || fl::i18n::to_string(text) == bytes) {
        return matrix::create(text);
    }
    return matrix::createArray<std::uint8_t>({1, bytes.size()}, {bytes.begin(), bytes.end()});
}

/// The array in the box at `index`; null for any other value.
ztArray_tag* boxedArray(lua_State* lua, int index) {
    const auto* const box = static_cast<ArrayPtr*>(luaL_testudata(lua, index, kBox));
    return box != nullptr ? box->get() : nullptr;
}

/// The array that `table` was made from, if it was one of the class `type`. It lives as long as
/// the table.
const ztArray_tag* originOf(lua_State* lua, int table, ztArrayType type) {
    lua_getfield(lua, LUA_REGISTRYINDEX, kOrigins);
    lua_pushvalue(lua, table);
    lua_rawget(lua, -2);
    const ztArray_tag* const origin = boxedArray(lua, -1);
    lua_pop(lua, 2);
    return ztGetClassID(origin) == type ? origin : nullptr;
}

/// What one pass over a table finds.
struct Survey {
    std::vector<std::string> names;
    std::size_t elements = 0;  ///< the values under positive integer keys
    std::size_t lastIndex = 0;
    std::size_t booleans = 0;
    std::size_t integers = 0;
    std::size_t doubles = 0;  ///< the numbers that a double holds exactly
};

Survey survey(lua_State* lua, int table) {
    Survey found;
    for (lua_pushnil(lua); lua_next(lua, table) != 0; lua_pop(lua, 1)) {
        // The type is tested before the key is read as text: converting a number key to a string
        // in place would confuse lua_next.
        if (lua_type(lua, -2) == LUA_TSTRING) {
            found.names.emplace_back(checkText(lua, -2));
            continue;
        }
        if (lua_isinteger(lua, -2) == 0 || lua_tointeger(lua, -2) < 1) {
            throw std::runtime_error(
                "cannot convert a table whose keys are not names or 1, 2, ...");
        }
        ++found.elements;
        found.lastIndex = std::max<std::size_t>(found.lastIndex, lua_tointeger(lua, -2));
        if (lua_isboolean(lua, -1)) {
            ++found.booleans;
        } else if (lua_isinteger(lua, -1) != 0) {
            const lua_Integer value = lua_tointeger(lua, -1);
            ++found.integers;
            // Integers beyond 2^53 in magnitude are left out, as a double may round them. {1, 2.5}
            // counts one integer and two doubles, so rowClass gives Double.
            found.doubles += value >= -kMaxExactInDouble && value <= kMaxExactInDouble ? 1 : 0;
        } else if (lua_type(lua, -1) == LUA_TNUMBER) {
            ++found.doubles;
        }
    }
    return found;
}

/// The class of the row that holds a new sequence: a cell when no plain one can.
ztArrayType rowClass(const Survey& found) {
    using enum ztArrayType;
    if (found.elements == 0) {
        return Cell;
    }
    if (found.booleans == found.elements) {
        return Logical;
    }
    if (found.integers == found.elements) {
        return Int64;
    }
    return found.doubles == found.elements ? Double : Cell;
}

// Ignores storeElement's result: rowClass has chosen a class that holds every value, and fromTable
// has ruled out holes, so each uninitialised element gets written.
ArrayPtr toRow(lua_State* lua, int table, std::size_t size, ztArrayType type) {
    ArrayPtr row = matrix::detail::do_create_uninitnumeric({1, size}, type);
    for (std::size_t element = 0; element < size; ++element) {
        lua_rawgeti(lua, table, static_cast<lua_Integer>(element) + 1);
        storeElement(lua, -1, row.get(), element);
        lua_pop(lua, 1);
    }
    return row;
}

/// The origin's fields in their order, less those that were removed, and then the new ones by name.
std::vector<std::string> orderFields(std::vector<std::string> names, const ztArray_tag* origin) {
    // Sorting serves the binary search below and gives new fields a fixed order, which lua_next
    // does not.
    std::ranges::sort(names);
    if (origin == nullptr) {
        return names;
    }
    std::vector<std::string> fields;
    for (const std::string& name : matrix::fieldNames(origin)) {
        // A field whose value was null never made it into the table, so its absence is no removal.
        // With origin fields b, a (null) and c, and names b and d, the result is b, a, d.
        if (std::ranges::binary_search(names, name) || ztGetField(origin, 0, name) == nullptr) {
            fields.push_back(name);
        }
    }
    for (std::string& name : names) {
        if (ztGetFieldNumber(origin, name) < 0) {
            fields.push_back(std::move(name));
        }
    }
    return fields;
}

/// The element of the boxed array that the key names, if it names one.
std::optional<std::size_t> elementArgument(lua_State* lua, const ztArray_tag* array) {
    int isWhole = 0;
    const lua_Integer index = lua_tointegerx(lua, kKey, &isWhole);
    // Lua counts from 1 and the result from 0. A float key such as 2.0 counts as 2; 0, 2.5 and a
    // key past the end give nothing.
    if (isWhole == 0 || index < 1 || std::cmp_greater(index, ztGetNumberOfElements(array))) {
        return std::nullopt;
    }
    return index - 1;
}

}  // namespace

void Values::install(lua_State* lua) {
    luaL_newmetatable(lua, kBox);
    setMethod<&Values::getElement>(lua, "__index", *this);
    setMethod<&Values::setElement>(lua, "__newindex", *this);
    setMethod<&Values::countElements>(lua, "__len", *this);
    setMethod<&Values::compare>(lua, "__eq", *this);
    setMethod<&Values::describe>(lua, "__tostring", *this);
    // __gc has to be in place before a box gets this metatable, as Lua marks an object for
    // finalising only at that moment.
    setMethod<&Values::release>(lua, "__gc", *this);

    luaL_getsubtable(lua, LUA_REGISTRYINDEX, kOrigins);
    lua_newtable(lua);
    lua_pushliteral(lua, "k");
    lua_setfield(lua, -2, "__mode");
    lua_setmetatable(lua, -2);
    lua_pop(lua, 2);
}

void Values::tidy(lua_State* lua) {
    functions_.releaseDropped(lua);
    if (unseenBytes_ >= kBytesPerCollectorStep) {
        // The step is given in KiB: 3 MiB pushed since the last one asks for 3072. The cap keeps
        // the argument at 131072 or less.
        const std::size_t bytes = std::min(std::exchange(unseenBytes_, 0), kMaxUnseenBytes);
        lua_gc(lua, LUA_GCSTEP, static_cast<int>(bytes / 1024));
    }
}

void Values::push(lua_State* lua, const ztArray_tag* array) {
    luaL_checkstack(lua, kStackSlotsPerLevel, nullptr);
    if (!pushAsLuaValue(lua, array)) {
        pushBoxed(lua, array);
    }
}

bool Values::pushAsLuaValue(lua_State* lua, const ztArray_tag* array) {
    using enum ztArrayType;
    switch (ztGetClassID(array)) {
        case Unknown: lua_pushnil(lua); return true;
        case Char: return pushText(lua, array);
        case FunctionHandle: return functions_.push(lua, array);
        case Struct:
            if (!hasDimensions(array, 1, 1)) {
                return false;
            }
            [[fallthrough]];
        case Cell: pushTable(lua, array); return true;
        default:
            return isRealAndPlain(array) && hasDimensions(array, 1, 1) &&
                   pushElement(lua, array, 0);
    }
}

void Values::pushBoxed(lua_State* lua, const ztArray_tag* array) {
    // One long conversion may box a great deal before it returns, so the limit is also checked
    // here.
    if (unseenBytes_ >= kMaxUnseenBytes) {
        tidy(lua);
    }
    // The pointer is constructed before the metatable is set, so the collector never hands raw
    // memory to release.
    new (lua_newuserdatauv(lua, sizeof(ArrayPtr), 0)) ArrayPtr(ztCreateSharedDataCopy(array));
    luaL_setmetatable(lua, kBox);
    if (matrix::isPlain(ztGetClassID(array))) {
        unseenBytes_ += ztGetData(array).size();
    }
}

void Values::pushTable(lua_State* lua, const ztArray_tag* container) {
    const NestingGuard nesting("an array is");
    const bool isCell = ztGetClassID(container) == ztArrayType::Cell;
    lua_newtable(lua);
    for (std::size_t slot = 0; slot < matrix::slotCount(container); ++slot) {
        if (isCell) {
            lua_pushinteger(lua, static_cast<lua_Integer>(slot) + 1);
        } else {
            const std::string& name = matrix::fieldNames(container)[slot];
            lua_pushlstring(lua, name.data(), name.size());
        }
        // A null element is pushed as nil, and storing nil creates no key. orderFields and toCell
        // later consult the origin to tell such gaps from removals.
        push(lua, ztGetCell(container, slot));
        lua_rawset(lua, -3);
    }
    lua_getfield(lua, LUA_REGISTRYINDEX, kOrigins);
    lua_pushvalue(lua, -2);
    pushBoxed(lua, container);
    lua_rawset(lua, -3);
    lua_pop(lua, 1);
}

ArrayPtr Values::toArray(lua_State* lua, int index, const ztArray_tag* before) {
    luaL_checkstack(lua, kStackSlotsPerLevel, nullptr);
    // The conversions push values of their own, which would shift a relative index.
    index = lua_absindex(lua, index);
    switch (lua_type(lua, index)) {
        case LUA_TNIL: return nullptr;
        case LUA_TBOOLEAN:
        case LUA_TNUMBER: return toScalar(lua, index, before);
        case LUA_TSTRING: return fromString(checkText(lua, index));
        case LUA_TFUNCTION: return functions_.toHandle(lua, index);
        case LUA_TTABLE: return fromTable(lua, index);
        default: break;
    }
    if (const ztArray_tag* const array = boxedArray(lua, index)) {
        return ztCreateSharedDataCopy(array);
    }
    throw std::runtime_error(std::string("cannot convert a ") + luaL_typename(lua, index));
}

ArrayPtr Values::fromTable(lua_State* lua, int table) {
    const NestingGuard nesting("a table contains itself, or is");
    Survey found = survey(lua, table);
    if (!found.names.empty() && found.elements > 0) {
        throw std::runtime_error("cannot convert a table that has both names and numbers as keys");
    }
    const ztArray_tag* const formerStruct = originOf(lua, table, ztArrayType::Struct);
    // A table made from a struct stays one even when all its fields have been removed; any other
    // empty table becomes a cell.
    if (!found.names.empty() || (formerStruct != nullptr && found.elements == 0)) {
        return toStruct(lua, table, std::move(found.names), formerStruct);
    }
    const ztArray_tag* const formerCell = originOf(lua, table, ztArrayType::Cell);
    // {1, nil, 3} has 2 elements but last index 3, so it is refused. If it came from a cell with 3
    // elements or more, it passes and the gap becomes a null element.
    if (found.lastIndex > std::max(found.elements, ztGetNumberOfElements(formerCell))) {
        throw std::runtime_error("cannot convert a sequence that has holes");
    }
    const ztArrayType type = formerCell != nullptr ? ztArrayType::Cell : rowClass(found);
    return type == ztArrayType::Cell ? toCell(lua, table, found.lastIndex, formerCell)
                                     : toRow(lua, table, found.lastIndex, type);
}

ArrayPtr Values::toCell(lua_State* lua, int table, std::size_t size, const ztArray_tag* origin) {
    // A table cannot show that it ends in absent elements.
    const std::size_t formerSize = ztGetNumberOfElements(origin);
    // A 2-by-2 cell whose last element is null comes back with last index 3 and still keeps its
    // shape. Had the last element held a value, index 3 would mean that it was removed, and the
    // result is 1-by-3.
    const bool keepsShape =
        origin != nullptr &&
        (size == formerSize || (size < formerSize && ztGetCell(origin, formerSize - 1) == nullptr));
    ArrayPtr cell = ztCreateCellArray(keepsShape ? ztGetDimensions(origin) : Dimensions{1, size});
    for (std::size_t slot = 0; slot < size; ++slot) {
        lua_rawgeti(lua, table, static_cast<lua_Integer>(slot) + 1);
        const ztArray_tag* const before = slot < formerSize ? ztGetCell(origin, slot) : nullptr;
        ztSetCell(cell.get(), slot, toArray(lua, -1, before));
        lua_pop(lua, 1);
    }
    return cell;
}

ArrayPtr Values::toStruct(lua_State* lua, int table, std::vector<std::string> names,
                          const ztArray_tag* origin) {
    const std::vector<std::string> fields = orderFields(std::move(names), origin);
    ArrayPtr result = matrix::detail::do_create_struct({1, 1}, fields);
    for (std::size_t slot = 0; slot < fields.size(); ++slot) {
        const std::string& name = fields[slot];
        lua_pushlstring(lua, name.data(), name.size());
        lua_rawget(lua, table);
        // The former value lets an integer keep its class: 7 stored in a field that held a uint8
        // scalar stays uint8.
        const ztArray_tag* const before = origin != nullptr ? ztGetField(origin, 0, name) : nullptr;
        ztSetCell(result.get(), slot, toArray(lua, -1, before));
        lua_pop(lua, 1);
    }
    return result;
}

int Values::getElement(lua_State* lua) {
    const ztArray_tag* const array = boxedArray(lua, kSelf);
    const std::optional<std::size_t> element = elementArgument(lua, array);
    if (!element) {
        // No result reads as nil, which is what ends a loop with ipairs.
        return 0;
    }
    if (!isRealAndPlain(array) || !pushElement(lua, array, *element)) {
        // What pushElement cannot give goes through push. An element of a struct array becomes a
        // new table, so changing that table leaves the array as it was; a uint64 too large for Lua
        // gets a box of its own.
        const ArrayPtr subscript = matrix::createScalar<std::uint64_t>(*element + 1);
        push(lua, ztSubscriptedReference(array, subscript.get()).get());
    }
    return 1;
}

int Values::setElement(lua_State* lua) {
    ztArray_tag* const array = boxedArray(lua, kSelf);
    const std::optional<std::size_t> element = elementArgument(lua, array);
    if (!element) {
        return luaL_error(lua, "the array has no element %s", luaL_tolstring(lua, kKey, nullptr));
    }
    if (!isRealAndPlain(array) || !storeElement(lua, kNewValue, array, *element)) {
        return luaL_error(lua, "cannot store %s in a %s", luaL_tolstring(lua, kNewValue, nullptr),
                          luaL_tolstring(lua, kSelf, nullptr));
    }
    return 0;
}

// Counts elements over all dimensions, so a 2-by-3 array has length 6 and a loop from 1 to #a
// reaches each of them.
int Values::countElements(lua_State* lua) {
    lua_pushinteger(lua, static_cast<lua_Integer>(ztGetNumberOfElements(boxedArray(lua, kSelf))));
    return 1;
}

// For ==, Lua calls __eq only on two different objects, so a box equals itself even if it holds
// NaN; separate boxes are compared by content.
int Values::compare(lua_State* lua) {
    lua_pushboolean(lua, ztAreMatricesEqual(boxedArray(lua, 1), boxedArray(lua, 2)) ? 1 : 0);
    return 1;
}

int Values::describe(lua_State* lua) {
    const ztArray_tag* const array = boxedArray(lua, kSelf);
    std::string size;
    for (const std::size_t dimension : ztGetDimensions(array)) {
        size += (size.empty() ? "" : "x") + std::to_string(dimension);
    }
    lua_pushfstring(lua, "%s %s array", size.c_str(), ztGetClassName(array));
    return 1;
}

int Values::release(lua_State* lua) {
    // Empties the pointer rather than destroying it, so a box that is still reached afterwards
    // reads as null in boxedArray.
    static_cast<ArrayPtr*>(luaL_checkudata(lua, kSelf, kBox))->reset();
    return 0;
}

}  // namespace iqm::lua
