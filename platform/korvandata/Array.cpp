#include "foundation/korvandata/Array.hpp"

#include <cmath>
#include <stdexcept>

#include "foundation/core/util/Immortal.hpp"
#include "matrix/Node.hpp"

namespace foundation::korvandata {

using matrix::ArrayPtr;
using matrix::detail::requireClass;

Array::Array(ArrayPtr array) : value_(std::move(array)) {}

Array::~Array() = default;

Array Array::cell(const std::vector<Array>& values) {
    ArrayPtr cell = ztCreateCellArray({1, values.size()});
    for (std::size_t slot = 0; slot < values.size(); ++slot) {
        ztSetCell(cell.get(), slot, values[slot].toMatrix());
    }
    return Array(std::move(cell));
}

Array Array::structure(const std::vector<Field>& fields) {
    std::vector<std::string> names;
    names.reserve(fields.size());
    for (const Field& field : fields) {
        names.push_back(field.first);
    }
    ArrayPtr structure = matrix::detail::do_create_struct({1, 1}, std::move(names));
    for (std::size_t slot = 0; slot < fields.size(); ++slot) {
        ztSetCell(structure.get(), slot, fields[slot].second.toMatrix());
    }
    return Array(std::move(structure));
}

Array Array::fromMatrix(ArrayPtr array) {
    // Their classes expect the big lock, which the users of a data array do not hold.
    const auto needsLock = [](ArrayType type) {
        return type == ArrayType::Opaque || type == ArrayType::Object;
    };
    if (matrix::detail::containsClass(array.get(), needsLock)) {
        throw std::invalid_argument("A data array cannot hold an opaque value or an object.");
    }
    return Array(ztUnreference(std::move(array)));
}

ArrayPtr Array::toMatrix() const {
    return ztCreateSharedDataCopy(view());
}

const Dimensions& Array::dimensions() const {
    static core::util::Immortal<Dimensions> none;
    return value_ ? ztGetDimensions(view()) : *none;
}

std::string Array::text() const {
    requireClass(view(), ArrayType::Char);
    return matrix::get_string(view());
}

std::u16string Array::u16text() const {
    requireClass(view(), ArrayType::Char);
    return matrix::get_ustring(view());
}

Array Array::operator[](std::size_t index) const {
    requireClass(view(), ArrayType::Cell);
    return Array(ztCreateSharedDataCopy(ztGetCell(view(), index)));
}

Array Array::field(std::string_view name, std::size_t index) const {
    requireClass(view(), ArrayType::Struct);
    const int number = ztGetFieldNumber(view(), name);
    if (number < 0) {
        throw std::out_of_range("The struct has no field \"" + std::string(name) + "\".");
    }
    return Array(ztCreateSharedDataCopy(ztGetFieldByNumber(view(), index, number)));
}

long double Array::number() const {
    static_assert(std::numeric_limits<long double>::digits >= 64, "must hold any 64-bit integer");
    if (!matrix::isPlain(getType())) {
        matrix::detail::throwWrongClass(view(), "numeric, logical or char");
    }
    if (size() != 1) {
        throw std::invalid_argument("Expected one element but found " + std::to_string(size()) +
                                    ".");
    }
    return matrix::visitElementType(
        getType(), [this]<class T>(T) { return static_cast<long double>(elements<T>().front()); });
}

long double Array::integerWithin(long double lowest, long double highest) const {
    const long double value = number();
    if (value != std::trunc(value) || value < lowest || value > highest) {
        throw std::range_error("The number does not fit the requested integer type.");
    }
    return value;
}

bool operator==(const Array& left, const Array& right) {
    return ztAreMatricesEqual(left.view(), right.view());
}

}  // namespace foundation::korvandata
