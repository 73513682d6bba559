#pragma once

/// The classes of array values, and the C++ types of their elements.

#include <bit>
#include <complex>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <type_traits>
#include <vector>

/// The class of an array. The numbers are part of the byte form.
enum class ztArrayType : std::int32_t {
    Unknown = 0,  ///< no array
    Cell = 1,
    Struct = 2,
    Logical = 3,
    Char = 4,  ///< UTF-16 code units
    Void = 5,  ///< reserved: no array has it
    Double = 6,
    Single = 7,
    Int8 = 8,
    UInt8 = 9,
    Int16 = 10,
    UInt16 = 11,
    Int32 = 12,
    UInt32 = 13,
    Int64 = 14,
    UInt64 = 15,
    FunctionHandle = 16,
    Opaque = 17,
    Object = 18,
};

/// Only double and single arrays can be complex. Their two parts are interleaved.
enum class ztComplexity { Real = 0, Complex = 1 };

namespace matrix {

/// An array has at least two dimensions: a shorter list is padded with ones. Elements are stored
/// with the first dimension running fastest.
using Dimensions = std::vector<std::size_t>;

template <class T>
concept ComplexElement =
    std::same_as<T, std::complex<double>> || std::same_as<T, std::complex<float>>;

/// What a numeric, logical (`bool`) or char (`char16_t`) array can hold.
template <class T>
concept Element = (std::integral<T> && !std::same_as<T, char>) || std::same_as<T, double> ||
                  std::same_as<T, float> || ComplexElement<T>;

template <Element T>
constexpr ztArrayType classOf() {
    using enum ztArrayType;
    if constexpr (ComplexElement<T>) {
        return classOf<typename T::value_type>();
    } else if constexpr (std::same_as<T, bool>) {
        return Logical;
    } else if constexpr (std::same_as<T, char16_t>) {
        return Char;
    } else if constexpr (std::floating_point<T>) {
        return std::same_as<T, double> ? Double : Single;
    } else {
        constexpr ztArrayType kSigned[] = {Int8, Int16, Int32, Int64};
        constexpr ztArrayType kUnsigned[] = {UInt8, UInt16, UInt32, UInt64};
        return (std::is_signed_v<T> ? kSigned : kUnsigned)[std::countr_zero(sizeof(T))];
    }
}

template <Element T>
constexpr ztComplexity complexityOf() {
    return ComplexElement<T> ? ztComplexity::Complex : ztComplexity::Real;
}

constexpr bool isNumeric(ztArrayType type) {
    return type >= ztArrayType::Double && type <= ztArrayType::UInt64;
}

/// True for the classes whose data is a plain run of `Element`s.
constexpr bool isPlain(ztArrayType type) {
    return isNumeric(type) || type == ztArrayType::Logical || type == ztArrayType::Char;
}

/// Returns `visitor(T{})` for the real element type `T` of a plain class. Throws
/// `std::invalid_argument` for any other class.
template <class Visitor>
decltype(auto) visitElementType(ztArrayType type, Visitor&& visitor) {
    using enum ztArrayType;
    switch (type) {
        case Logical: return visitor(bool{});
        case Char: return visitor(char16_t{});
        case Double: return visitor(double{});
        case Single: return visitor(float{});
        case Int8: return visitor(std::int8_t{});
        case UInt8: return visitor(std::uint8_t{});
        case Int16: return visitor(std::int16_t{});
        case UInt16: return visitor(std::uint16_t{});
        case Int32: return visitor(std::int32_t{});
        case UInt32: return visitor(std::uint32_t{});
        case Int64: return visitor(std::int64_t{});
        case UInt64: return visitor(std::uint64_t{});
        default: throw std::invalid_argument("Expected a numeric, logical or char array.");
    }
}

}  // namespace matrix
