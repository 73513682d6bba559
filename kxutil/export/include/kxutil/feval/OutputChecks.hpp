#pragma once

/// From the outputs of a function call to C++ values. An output that is not what the caller has
/// asked for is reported as a `std::runtime_error`. Any thread may call.

#include <concepts>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <typeinfo>
#include <vector>

#include "foundation/Export.hpp"
#include "matrix/Array.hpp"

namespace kxutil::cmddistributor {

/// The type of an output that the caller does not want.
struct IgnoreVariadicReturn {};

namespace detail {

KXUTIL_EXPORT void verifyMinimumOutputSize(std::uint64_t expected, const std::uint64_t& found);

/// `typeMatch` is null when `array` is not of the `expected` type. A null `array` has no elements,
/// and both bounds are allowed.
KXUTIL_EXPORT void verifyZtArrayTypeAndSize(const ztArray_tag* array, const ztArray_tag* typeMatch,
                                            const std::type_info& expected, std::uint64_t minimum,
                                            std::uint64_t maximum);

/// The elements of an array of `Element`'s own class, for a caller who expects a `T`.
template <class T, matrix::Element Element>
std::span<const Element> verifiedElements(
    const ztArray_tag* array, std::uint64_t minimum = 0,
    std::uint64_t maximum = std::numeric_limits<std::uint64_t>::max()) {
    const bool matches = ztGetClassID(array) == matrix::classOf<Element>() &&
                         ztIsComplex(array) == matrix::ComplexElement<Element>;
    verifyZtArrayTypeAndSize(array, matches ? array : nullptr, typeid(T), minimum, maximum);
    return matrix::elements<Element>(array);
}

/// Makes a `T` of an output: a scalar or a vector of the array's own element type, or a text.
template <class T>
struct Array2T;

template <matrix::Element T>
struct Array2T<T> {
    T operator()(const ztArray_tag* array) const {
        return verifiedElements<T, T>(array, 1, 1).front();
    }
};

template <matrix::Element T>
struct Array2T<std::vector<T>> {
    std::vector<T> operator()(const ztArray_tag* array) const {
        const auto elements = verifiedElements<std::vector<T>, T>(array);
        return {elements.begin(), elements.end()};
    }
};

template <>
struct Array2T<std::string> {
    std::string operator()(const ztArray_tag* array) const {
        verifiedElements<std::string, char16_t>(array);
        return matrix::get_string(array);
    }
};

template <>
struct Array2T<IgnoreVariadicReturn> {
    IgnoreVariadicReturn operator()(const ztArray_tag* /*array*/) const { return {}; }
};

/// Makes an argument of a `T`.
template <class T>
struct T2Array;

template <>
struct KXUTIL_EXPORT T2Array<IgnoreVariadicReturn> {
    /// A 0-by-1 double array.
    matrix::ArrayPtr operator()(const IgnoreVariadicReturn& ignored) const;
};

}  // namespace detail
}  // namespace kxutil::cmddistributor
