#pragma once

/// Matrix and data arrays for tests.

#include <complex>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/korvandata/Array.hpp"
#include "korvandata/SerializationService.hpp"
#include "matrix/Array.hpp"
#include "matrix/ByteForm.hpp"

namespace support {

/// A cell row that takes the given arrays; `nullptr` leaves a slot absent.
template <class... Arrays>
matrix::ArrayPtr cellOf(Arrays... values) {
    matrix::ArrayPtr cell = ztCreateCellArray({1, sizeof...(values)});
    std::size_t slot = 0;
    (ztSetCell(cell.get(), slot++, std::move(values)), ...);
    return cell;
}

/// A function handle that calls `onDestroyed` when its last copy goes.
inline matrix::ArrayPtr functionHandle(std::function<void()> onDestroyed = [] {}) {
    struct Target : matrix::FunctionTarget {
        explicit Target(std::function<void()> callback) : onDestroyed(std::move(callback)) {}
        ~Target() override { onDestroyed(); }
        std::function<void()> onDestroyed;
    };
    return ztCreateFunctionHandle(std::make_shared<Target>(std::move(onDestroyed)));
}

inline bool equal(const matrix::ArrayPtr& left, const matrix::ArrayPtr& right) {
    return ztAreMatricesEqual(left.get(), right.get());
}

inline std::vector<unsigned char> bytesOf(const matrix::ArrayPtr& array) {
    const matrix::ArrayPtr serialized = ztSerialize(array.get());
    const auto bytes = matrix::elements<unsigned char>(serialized.get());
    return {bytes.begin(), bytes.end()};
}

inline matrix::ArrayPtr throughBytes(const matrix::ArrayPtr& array) {
    const std::vector<unsigned char> bytes = bytesOf(array);
    return ztDeserialize(bytes.data(), bytes.size());
}

/// Data arrays of every class that can leave a process, with awkward shapes and contents.
inline std::vector<foundation::korvandata::Array> arraysOfEveryClass() {
    using foundation::korvandata::Array;
    return {
        Array::of<double>({2, 1, 2}, {1.5, -0.0, std::numeric_limits<double>::quiet_NaN(), 4}),
        Array::of<double>({0, 3}, {}),
        2.5F,
        std::complex(1.0, -2.0),
        std::complex(1.0F, -2.0F),
        std::int8_t{-8},
        std::uint8_t{8},
        std::int16_t{-16},
        std::uint16_t{16},
        std::int32_t{-32},
        std::uint32_t{32},
        std::numeric_limits<std::int64_t>::min(),
        std::numeric_limits<std::uint64_t>::max(),
        std::vector{true, false},
        u"Gr\u00FC\u00DFe \U0001F600",
        "",
        Array::cell({}),
        Array::cell({1.0, Array::cell({"nested"})}),
        Array::structure({{"x", 1.0}, {"tags", Array::cell({"a", "b"})}}),
    };
}

/// Its byte form is just over 2 GB, though it takes a megabyte of memory.
inline foundation::korvandata::Array arrayOverTwoGigabytes() {
    using foundation::korvandata::Array;
    return Array::cell(std::vector<Array>(2048, std::vector<std::uint8_t>(1 << 20)));
}

/// Replaces the data-array serialization service, or removes it, for a scope.
class ScopedDataArrayService {
public:
    using ServicePtr = korvandata::boost_serialization::ServicePtr;

    explicit ScopedDataArrayService(ServicePtr service) : before_(set(std::move(service))) {}
    ~ScopedDataArrayService() { set(std::move(before_)); }
    ScopedDataArrayService(const ScopedDataArrayService&) = delete;
    ScopedDataArrayService& operator=(const ScopedDataArrayService&) = delete;

private:
    static constexpr auto set =
        korvandata::boost_serialization::setKORVANDataArraySerializationService;

    ServicePtr before_;
};

}  // namespace support
