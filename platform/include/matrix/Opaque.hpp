#pragma once

/// Opaque arrays: values whose content only their class understands. A class registers a table of
/// methods, which the array functions call to copy, destroy, compare, measure and serialize its
/// instances. An instance carries a raw pointer (its "giblet"), or an array (its payload), or both.
///
/// The class "string" is built in. Its constructor takes a cell array of texts, and its method
/// "cellstr" gives that back.
///
/// Any thread may register and find classes. For the rest, see Array.hpp.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "foundation/Export.hpp"
#include "matrix/Array.hpp"

namespace matrix {
class OpaqueClass;
}

/// The methods of an opaque class. An entry left null is idle: it does nothing, and answers null,
/// false or zero. The entries that only the language itself would call are `Reserved`.
struct xxFcnTable {
    using Array = const ztArray_tag*;
    using ArrayPtr = matrix::ArrayPtr;
    using Class = const matrix::OpaqueClass&;
    using Reserved = void (*)();

    /// An empty instance, if `name` is the name of the class.
    ArrayPtr (*createByName)(const char* name) = nullptr;
    Reserved reserved1 = nullptr;
    bool (*nameMatches)(const char* name) = nullptr;

    /// Releases the giblet of an instance that is being destroyed.
    void (*destroy)(ztArray_tag* array) noexcept = nullptr;
    /// The giblet for a new copy of the instance.
    void* (*share)(Array array) noexcept = nullptr;
    /// Called whenever the dimensions are asked for. May call `ztSetDimensions`.
    void (*completeDimensions)(ztArray_tag* array) = nullptr;
    /// The element at a zero-based index, as an array of its own.
    ArrayPtr (*element)(Array array, std::size_t index) = nullptr;
    Reserved reserved7To14[8] = {};

    /// A class that gives its instances a payload must have both of these.
    void (*destroyPayload)(Array payload) noexcept = nullptr;
    Reserved reserved16 = nullptr;
    void (*copyPayload)(ArrayPtr& copy, Array payload) = nullptr;
    Reserved reserved18To19[2] = {};

    /// An ordinary array that is serialized in place of the instance, and the way back. The saved
    /// form that comes back is outside data: it may be null or of any class and shape.
    ArrayPtr (*toSavedForm)(Array array) = nullptr;
    ArrayPtr (*fromSavedForm)(Class type, Array saved) = nullptr;

    ArrayPtr (*construct)(Class type, std::span<const Array> inputs) = nullptr;
    /// A method object, or null if the class has no such method.
    ArrayPtr (*findMethod)(Class type, std::string_view name) = nullptr;
    /// False if `method` is no method object. A method that has a result stores it in `output`.
    bool (*callMethod)(Array method, Array target, ArrayPtr& output) = nullptr;
    Reserved reserved25To27[3] = {};

    /// Whether the copies of an instance all stand for one thing.
    bool (*hasIdentity)() = nullptr;
    Reserved reserved29To31[3] = {};

    const char* (*className)() = nullptr;
    /// Stores the size of a giblet in `size`, unless that is null. True if it varies.
    bool (*gibletSize)(Array array, std::size_t* size) = nullptr;
    bool (*isNamed)(Class type, const char* name) = nullptr;
    Reserved reserved35To36[2] = {};

    /// `left` is an instance; `right` is any array.
    bool (*equals)(Array left, Array right) = nullptr;
    bool (*isA)(Array array, std::string_view className) = nullptr;
    std::int32_t (*classIndex)() = nullptr;
    Reserved reserved40To41[2] = {};

    /// Whether the class can take `array` as an instance, as an argument, and as a result.
    bool (*isInstance)(Array array) = nullptr;
    bool (*acceptsArgument)(Array array) = nullptr;
    bool (*acceptsResult)(Array array) = nullptr;
    Reserved reserved45To46[2] = {};
};

static_assert(sizeof(xxFcnTable) == 47 * sizeof(xxFcnTable::Reserved));

namespace matrix {

/// The class information of a registered class. It lives as long as the process.
class KXUTIL_EXPORT OpaqueClass {
public:
    OpaqueClass(std::string name, const xxFcnTable& methods);

    const std::string& name() const noexcept { return name_; }
    const xxFcnTable& methods() const noexcept { return methods_; }

    /// These call the entries of the same names.
    ArrayPtr construct(std::span<const ztArray_tag* const> inputs) const;
    ArrayPtr findMethod(std::string_view name) const;
    bool callMethod(const ztArray_tag* method, const ztArray_tag* target, ArrayPtr& output) const;

private:
    std::string name_;
    xxFcnTable methods_;
};

/// Null if no class has that name.
KXUTIL_EXPORT const OpaqueClass* findOpaqueClass(std::string_view name);

/// The "string" array of a cell array of texts. Throws `std::invalid_argument` for anything else.
KXUTIL_EXPORT ArrayPtr createStringArray(const ztArray_tag* texts);

}  // namespace matrix

namespace matrix::detail::noninlined::zt_array_api {

/// Registers a class, for good. It hides an earlier one of the same name.
KXUTIL_EXPORT const OpaqueClass* ztSubclassOpaqueArray(std::string name, const xxFcnTable& methods);

/// An instance without giblet or payload.
KXUTIL_EXPORT ArrayPtr ztCreateOpaqueMatrix(std::size_t rows, std::size_t columns,
                                            const OpaqueClass* type);
inline ArrayPtr ztCreateOpaqueGiblet(const OpaqueClass* type) {
    return ztCreateOpaqueMatrix(1, 1, type);
}

/// An empty instance of the class of that name. Null if there is none, or it cannot make one.
KXUTIL_EXPORT ArrayPtr ztCreateClassArray(std::string_view className);

/// The class of an opaque array. Null for null and for any other array.
KXUTIL_EXPORT const OpaqueClass* ztGetInfo(const ztArray_tag* array) noexcept;

/// Setting a giblet does not release the one before it.
KXUTIL_EXPORT void* ztGetOpaqueGiblet(const ztArray_tag* array);
KXUTIL_EXPORT void ztSetOpaqueGiblet(ztArray_tag* array, void* giblet);

KXUTIL_EXPORT const ztArray_tag* ztGetOpaquePayload(const ztArray_tag* array);
KXUTIL_EXPORT void ztSetOpaquePayload(ztArray_tag* array, ArrayPtr payload);

/// A byte that the class may use to tell its instances apart. It starts as 0; copies inherit it.
KXUTIL_EXPORT std::uint8_t ztGetOpaqueKind(const ztArray_tag* array);
KXUTIL_EXPORT void ztSetOpaqueKind(ztArray_tag* array, std::uint8_t kind);

/// For opaque arrays only, whose dimensions say nothing about their storage.
KXUTIL_EXPORT void ztSetDimensions(ztArray_tag* array, Dimensions dimensions);

}  // namespace matrix::detail::noninlined::zt_array_api
