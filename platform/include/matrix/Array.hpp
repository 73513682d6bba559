#pragma once

/// Matrix arrays: the values of the interpreted language.
///
///     matrix::ArrayPtr point = matrix::detail::do_create_struct({1, 1}, {"x", "label"});
///     ztSetField(point.get(), 0, "x", matrix::createScalar(2.5));
///     ztSetField(point.get(), 0, "label", matrix::create("peak"));
///     double x = ztGetScalar(ztGetField(point.get(), 0, "x"));
///
/// **Ownership.** An `ArrayPtr` owns and a raw pointer borrows. What a getter lends stays valid
/// until its array is changed or destroyed. There are two ways to share. A *shared copy* is a new
/// array on the same data, which is copied only when one of them is changed. A *reference* is one
/// more owner of the very same array, and sees its changes.
///
/// **Threads.** An array has no lock. One that several threads can reach is used under the message
/// service's big lock; one that a thread keeps to itself needs none.
///
/// **Errors.** A null array or one of the wrong class is `std::invalid_argument` unless a function
/// says otherwise, an index past the end `std::out_of_range`, and dimensions whose product cannot
/// be stored `std::length_error`. Walking cells nested deeper than `NestingGuard` allows is
/// `std::runtime_error`.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Export.hpp"
#include "matrix/ArrayType.hpp"

/// An array. Only the functions of this library make and destroy one.
struct KXUTIL_EXPORT ztArray_tag {
    /// 0 unless this is a struct or an object.
    std::size_t get_number_of_struct_fields() const;

protected:
    ztArray_tag() = default;
    ~ztArray_tag() = default;
};

namespace matrix {

/// Gives up one ownership of `array`, and destroys it if that was the last. Accepts null.
KXUTIL_EXPORT void destroyArray(const ztArray_tag* array) noexcept;

namespace detail {
struct ztDestroy_deleter {
    void operator()(const ztArray_tag* array) const noexcept { destroyArray(array); }
};
}  // namespace detail

using ArrayPtr = std::unique_ptr<ztArray_tag, detail::ztDestroy_deleter>;

/// From and to a raw pointer that owns its array.
inline ArrayPtr from_korvan_old(ztArray_tag* array) noexcept {
    return ArrayPtr(array);
}
inline ztArray_tag* to_korvan(ArrayPtr array) noexcept {
    return array.release();
}

/// What a function handle stands for. An interpreter derives from it. It is destroyed with the last
/// copy of the handle, on whichever thread drops that.
class KXUTIL_EXPORT FunctionTarget {
public:
    virtual ~FunctionTarget();
};

/// Whose an array is, as far as the language is concerned. New arrays are `Local`; copies inherit.
enum class ArrayScope : std::uint8_t { Local = 0, Temporary = 4 };

/// Marks that the language puts on an array. They do not change how it is stored; copies inherit.
enum class ArrayFlag : std::uint8_t {
    Sparse = 0x1,
    Heterogeneous = 0x2,  ///< its elements are of different classes
    Placeholder = 0x4,    ///< stands in for an element that is not there
    Rooted = 0x8,         ///< recorded as a root of an interpreter's live values
};

namespace detail {

/// A numeric, logical or char array of zeros.
KXUTIL_EXPORT ArrayPtr do_create_numeric(Dimensions dimensions, ztArrayType type,
                                         ztComplexity complexity = ztComplexity::Real);

/// The same, with elements that the caller must set.
KXUTIL_EXPORT ArrayPtr do_create_uninitnumeric(Dimensions dimensions, ztArrayType type,
                                               ztComplexity complexity = ztComplexity::Real);

/// Containers whose slots are all absent. Field names must differ.
KXUTIL_EXPORT ArrayPtr do_create_cell(Dimensions dimensions);
KXUTIL_EXPORT ArrayPtr do_create_struct(Dimensions dimensions, std::vector<std::string> fields);

/// A shared copy; null for null.
KXUTIL_EXPORT ArrayPtr do_shared_copy(const ztArray_tag* array);

/// Throws unless `array` has this class and complexity.
KXUTIL_EXPORT void requireClass(const ztArray_tag* array, ztArrayType type,
                                ztComplexity complexity = ztComplexity::Real);

}  // namespace detail

/// A char row, or a 0-by-0 char array for no text. Narrow text is UTF-8.
KXUTIL_EXPORT ArrayPtr create(std::u16string_view text);
KXUTIL_EXPORT ArrayPtr create(std::string_view text);

/// The text of a char array. Empty for null and for any other class.
KXUTIL_EXPORT std::u16string get_ustring(const ztArray_tag* array);
KXUTIL_EXPORT std::string get_string(const ztArray_tag* array);

/// A `count`-by-1 struct with the fields "file", "name" and "line".
KXUTIL_EXPORT ArrayPtr createStackStruct(std::size_t count);

/// The product of `dimensions` and `factor`. Nothing if no array can have so many elements.
KXUTIL_EXPORT std::optional<std::size_t> tryProduct(const Dimensions& dimensions,
                                                    std::size_t factor = 1);

/// The number of slots of a container: its elements, times the fields of a struct or an object.
/// 0 for any other array.
KXUTIL_EXPORT std::size_t slotCount(const ztArray_tag* array);

/// The field names of a struct or an object, in order. Empty for any other array.
KXUTIL_EXPORT const std::vector<std::string>& fieldNames(const ztArray_tag* array);

KXUTIL_EXPORT bool hasFlag(const ztArray_tag* array, ArrayFlag flag);
KXUTIL_EXPORT void setFlag(ztArray_tag* array, ArrayFlag flag, bool on = true);

}  // namespace matrix

/// The `zt` functions. Their prefix keeps them apart, so they are also visible globally.
namespace matrix::detail::noninlined::zt_array_api {

// Making arrays.

KXUTIL_EXPORT ArrayPtr ztCreateDoubleScalar(double value);
KXUTIL_EXPORT ArrayPtr ztCreateFunctionHandle(std::shared_ptr<FunctionTarget> target);

/// An array of objects of the class `className`, with all properties absent.
KXUTIL_EXPORT ArrayPtr ztCreateObject(std::string className, Dimensions dimensions,
                                      std::vector<std::string> properties);

inline ArrayPtr ztCreateString(std::string_view text) {
    return create(text);
}
inline ArrayPtr ztCreateString_UTF16(std::u16string_view text) {
    return create(text);
}
inline ArrayPtr ztCreateCellArray(Dimensions dimensions) {
    return do_create_cell(std::move(dimensions));
}

// Sharing. All of these give null for null.

inline ArrayPtr ztCreateSharedDataCopy(const ztArray_tag* array) {
    return do_shared_copy(array);
}
inline ArrayPtr ztCreateSharedCopyNotOnArrayList(const ztArray_tag* array) {
    return do_shared_copy(array);
}

/// One more owner of `array` itself.
KXUTIL_EXPORT ArrayPtr ztCreateReference(const ztArray_tag* array) noexcept;

/// `array` if it has no other owner, else a shared copy of it.
KXUTIL_EXPORT ArrayPtr ztUnreference(ArrayPtr array);

/// `array`, after it has been given data of its own. What its slots hold become shared copies.
KXUTIL_EXPORT ArrayPtr ztUnshareShallow(ArrayPtr array);

// What an array is.

/// `Unknown` for null.
KXUTIL_EXPORT ztArrayType ztGetClassID(const ztArray_tag* array) noexcept;

/// "double", "uint8", "logical", "char", "cell", "struct", "function_handle" and so on, or the name
/// of an object's or opaque array's own class.
KXUTIL_EXPORT const char* ztGetClassName(const ztArray_tag* array);

/// False for null.
KXUTIL_EXPORT bool ztIsA(const ztArray_tag* array, std::string_view className);
KXUTIL_EXPORT bool ztIsComplex(const ztArray_tag* array);

/// True for a cell, a struct and an object.
KXUTIL_EXPORT bool ztIsContainer(const ztArray_tag* array) noexcept;

/// True if `array` is, or holds at any depth, a function handle, an opaque array or an object.
KXUTIL_EXPORT bool ztDoesArrayContainObjects(const ztArray_tag* array);

/// Same class, dimensions, field names and content. Numbers are compared bit by bit, so that an
/// array always equals its copy; function handles by their target. Null equals only null.
KXUTIL_EXPORT bool ztAreMatricesEqual(const ztArray_tag* left, const ztArray_tag* right);

KXUTIL_EXPORT const Dimensions& ztGetDimensions(const ztArray_tag* array);

/// The product of the dimensions. 0 for null.
KXUTIL_EXPORT std::size_t ztGetNumberOfElements(const ztArray_tag* array);

/// Gives `array` other dimensions. The leading elements stay, in storage order; further ones are
/// zero or absent. Growing by one element at a time takes amortised constant time.
KXUTIL_EXPORT void ztResizeArray(ztArray_tag* array, Dimensions dimensions);

KXUTIL_EXPORT ArrayScope ztGetArrayScope(const ztArray_tag* array);
KXUTIL_EXPORT void ztSetArrayScope(ztArray_tag* array, ArrayScope scope);

inline bool ztIsSparse(const ztArray_tag* array) {
    return hasFlag(array, ArrayFlag::Sparse);
}
inline bool ztIsHeterogeneousArray(const ztArray_tag* array) {
    return hasFlag(array, ArrayFlag::Heterogeneous);
}
inline bool ztHasRootRecord(const ztArray_tag* array) {
    return hasFlag(array, ArrayFlag::Rooted);
}
inline void ztUnrootArray(ztArray_tag* array) {
    setFlag(array, ArrayFlag::Rooted, false);
}

// Elements.

/// The elements of a numeric, logical or char array. `matrix::elements` gives them a type.
KXUTIL_EXPORT std::span<const std::byte> ztGetData(const ztArray_tag* array);
KXUTIL_EXPORT std::span<std::byte> ztGetWritableData(ztArray_tag* array);

/// The real part of the first element. 0 if `array` is empty or not numeric, logical or char.
KXUTIL_EXPORT double ztGetScalar(const ztArray_tag* array);

inline std::string ztArrayToStdString(const ztArray_tag* array) {
    return get_string(array);
}

KXUTIL_EXPORT std::shared_ptr<FunctionTarget> ztGetFunctionTarget(const ztArray_tag* handle);

/// The 1-by-1 array that the language writes `array(subscript)`, where `subscript` is a one-based
/// uint64 scalar. Null if `array` is opaque and its class cannot take it apart.
KXUTIL_EXPORT ArrayPtr ztSubscriptedReference(const ztArray_tag* array,
                                              const ztArray_tag* subscript);

// The slots of any container. Null means absent. A struct's slots run through the fields of its
// first element, then through those of the next.

KXUTIL_EXPORT const ztArray_tag* ztGetCell(const ztArray_tag* container, std::size_t slot);
KXUTIL_EXPORT void ztSetCell(ztArray_tag* container, std::size_t slot, ArrayPtr value);

/// Takes the value out and leaves the slot absent.
KXUTIL_EXPORT ArrayPtr ztDetachCell(ztArray_tag* container, std::size_t slot);

// The fields of element `index` of a struct or an object.

/// -1 if there is no such field, which includes every array that has no fields.
KXUTIL_EXPORT int ztGetFieldNumber(const ztArray_tag* array, std::string_view name);

/// Null if the field is absent, or if there is no such field.
KXUTIL_EXPORT const ztArray_tag* ztGetFieldByNumber(const ztArray_tag* array, std::size_t index,
                                                    int field);
KXUTIL_EXPORT const ztArray_tag* ztGetField(const ztArray_tag* array, std::size_t index,
                                            std::string_view name);

/// The field must exist.
KXUTIL_EXPORT void ztSetFieldByNumber(ztArray_tag* array, std::size_t index, int field,
                                      ArrayPtr value);
KXUTIL_EXPORT void ztSetField(ztArray_tag* array, std::size_t index, std::string_view name,
                              ArrayPtr value);
KXUTIL_EXPORT ArrayPtr ztDetachFieldByNumber(ztArray_tag* array, std::size_t index, int field);

/// Returns the field's number. A new field comes last and is absent in every element.
KXUTIL_EXPORT int ztAddFieldToStruct(ztArray_tag* array, std::string_view name);

/// A shared copy of the property. Null if it is absent, or `array` is no object that has it.
KXUTIL_EXPORT ArrayPtr ztGetProperty(const ztArray_tag* array, std::size_t index,
                                     std::string_view name);

/// Stores a shared copy of `value`. `array` must be an object that has the property.
KXUTIL_EXPORT void ztSetProperty(ztArray_tag* array, std::size_t index, std::string_view name,
                                 const ztArray_tag* value);

}  // namespace matrix::detail::noninlined::zt_array_api

using namespace matrix::detail::noninlined::zt_array_api;

namespace matrix {

/// The elements of an array whose class and complexity are those of `T`.
template <Element T>
std::span<const T> elements(const ztArray_tag* array) {
    detail::requireClass(array, classOf<T>(), complexityOf<T>());
    const auto bytes = ztGetData(array);
    return {reinterpret_cast<const T*>(bytes.data()), bytes.size() / sizeof(T)};
}

/// The same for writing, which must end before the array is next copied.
template <Element T>
std::span<T> writableElements(ztArray_tag* array) {
    detail::requireClass(array, classOf<T>(), complexityOf<T>());
    const auto bytes = ztGetWritableData(array);
    return {reinterpret_cast<T*>(bytes.data()), bytes.size() / sizeof(T)};
}

/// An array whose elements the caller must set.
template <Element T>
ArrayPtr createUninitialized(Dimensions dimensions) {
    return detail::do_create_uninitnumeric(std::move(dimensions), classOf<T>(), complexityOf<T>());
}

/// An array of `values`, which must be as many as the dimensions say.
template <Element T>
ArrayPtr createArray(Dimensions dimensions, const std::vector<T>& values) {
    ArrayPtr array = createUninitialized<T>(std::move(dimensions));
    const std::span<T> target = writableElements<T>(array.get());
    if (target.size() != values.size()) {
        throw std::invalid_argument("The number of values does not match the dimensions.");
    }
    std::copy(values.begin(), values.end(), target.begin());
    return array;
}

template <Element T>
ArrayPtr createScalar(T value) {
    ArrayPtr array = createUninitialized<T>({1, 1});
    writableElements<T>(array.get()).front() = value;
    return array;
}

}  // namespace matrix
