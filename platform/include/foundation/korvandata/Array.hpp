#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/Export.hpp"
#include "matrix/Array.hpp"

namespace foundation::korvandata {

using ArrayType = ztArrayType;
using matrix::Dimensions;

/// A data array: an immutable value of the interpreted language. Copies are cheap and share their
/// data. It needs no lock: any number of threads may read and copy one.
///
///     Array x = 2.5, name = "peak", row = std::vector{1.0, 2.0, 3.0};
///     Array table = Array::of<std::int32_t>({2, 2}, {1, 2, 3, 4});
///     Array point = Array::structure({{"x", x}, {"tags", Array::cell({name, true})}});
///
///     point.field("x").as<double>();     // 2.5
///     point.field("tags")[0].text();     // "peak"
///     row.elements<double>();            // a span of three
///
/// It holds numbers, logicals, text, cells, structs and, within one process, function handles.
/// Reading it as what it is not throws `std::invalid_argument`, and an index or a field that it
/// does not have `std::out_of_range`.
class KXUTIL_EXPORT Array {
public:
    using Field = std::pair<std::string, Array>;

    /// No value at all, of type `ArrayType::Unknown`. An array without elements is a value.
    Array() noexcept = default;

    /// A scalar or a row, of the class that belongs to `T`: `3` is an int32, `3.0` a double.
    template <matrix::Element T>
    Array(T scalar) : value_(matrix::createScalar(scalar)) {}
    template <matrix::Element T>
    Array(const std::vector<T>& row) : value_(matrix::createArray<T>({1, row.size()}, row)) {}

    /// A char row. Narrow text is UTF-8.
    template <class Text>
    requires std::convertible_to<const Text&, std::string_view> ||
        std::convertible_to<const Text&, std::u16string_view>
        Array(const Text& text) : value_(matrix::create(text)) {}
    Array(std::nullptr_t) = delete;

    Array(const Array&) = default;
    Array(Array&&) noexcept = default;
    Array& operator=(const Array&) = default;
    Array& operator=(Array&&) noexcept = default;
    virtual ~Array();

    /// `values` run down the columns.
    template <matrix::Element T>
    static Array of(Dimensions dimensions, const std::vector<T>& values) {
        return Array(matrix::createArray<T>(std::move(dimensions), values));
    }

    /// Makes a large array without a copy: `fill(std::span<T>)` must set every element.
    template <matrix::Element T, class Fill>
    static Array generate(Dimensions dimensions, Fill&& fill) {
        matrix::ArrayPtr array = matrix::createUninitialized<T>(std::move(dimensions));
        std::forward<Fill>(fill)(matrix::writableElements<T>(array.get()));
        return Array(std::move(array));
    }

    /// A cell row, and a 1-by-1 struct.
    static Array cell(const std::vector<Array>& values);
    static Array structure(const std::vector<Field>& fields);

    /// From and to a matrix array, without copying the data; null is "no value". `fromMatrix`
    /// throws `std::invalid_argument` for an opaque array or an object, at any depth.
    static Array fromMatrix(matrix::ArrayPtr array);
    matrix::ArrayPtr toMatrix() const;

    /// Lends the value to the functions that read matrix arrays. Null for no value.
    const ztArray_tag* view() const noexcept { return value_.get(); }

    ArrayType getType() const noexcept { return ztGetClassID(view()); }

    /// Empty, and 0, for no value.
    const Dimensions& dimensions() const;
    std::size_t size() const { return ztGetNumberOfElements(view()); }

    /// The one element of a real numeric, logical or char array of any class. Throws
    /// `std::range_error` if `T` is an integer type that cannot hold it exactly.
    template <class T>
    requires matrix::Element<T> && std::is_arithmetic_v<T> T as()
    const {
        if constexpr (std::is_integral_v<T>) {
            using Limits = std::numeric_limits<T>;
            return static_cast<T>(integerWithin(Limits::min(), Limits::max()));
        } else {
            return static_cast<T>(number());
        }
    }

    /// The elements of an array of `T`'s own class. Valid while a copy of the array lives.
    template <matrix::Element T>
    std::span<const T> elements() const {
        return matrix::elements<T>(view());
    }

    std::string text() const;
    std::u16string u16text() const;

    /// An element of a cell.
    Array operator[](std::size_t index) const;

    /// A field of element `index` of a struct.
    Array field(std::string_view name, std::size_t index = 0) const;
    const std::vector<std::string>& fieldNames() const { return matrix::fieldNames(view()); }

private:
    explicit Array(matrix::ArrayPtr array);

    long double number() const;
    long double integerWithin(long double lowest, long double highest) const;

    std::shared_ptr<const ztArray_tag> value_;
};

/// Same class, dimensions and content. Numbers are compared bit by bit: an array equals its copy.
KXUTIL_EXPORT bool operator==(const Array& left, const Array& right);

}  // namespace foundation::korvandata
