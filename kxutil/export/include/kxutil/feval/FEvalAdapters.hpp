#pragma once

/// Between the containers in which a caller keeps arguments and outputs, and the lists that a
/// function call works with. Any thread may call; the adapters of matrix arrays take the big lock.

#include <concepts>
#include <cstddef>
#include <iterator>
#include <memory>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/container/vector.hpp>
#include <boost/smart_ptr/make_shared_object.hpp>
#include <boost/smart_ptr/shared_ptr.hpp>

#include "foundation/Export.hpp"
#include "foundation/msg_svc/threadutil/CountedMutex.hpp"
#include "kxutil/cmddistributor/ZtArrayDeleter.hpp"
#include "kxutil/feval/EDIDataWrapper.hpp"
#include "kxutil/feval/OutputChecks.hpp"
#include "matrix/Array.hpp"

namespace kxutil::qvm {

/// The big lock, under which matrix arrays are used.
KXUTIL_EXPORT boost::shared_ptr<foundation::msg_svc::threadutil::CountedMutex> getBFL();

}  // namespace kxutil::qvm

namespace cmddistributor {

template <class T>
concept MatrixArray = std::same_as<std::remove_const_t<T>, ztArray_tag>;

/// Matrix arrays, each with a deleter that knows where it may be destroyed. An element may be null.
template <class Array>
using OwnedArrayList = boost::shared_ptr<
    boost::container::vector<std::unique_ptr<Array, kxutil::cmddistributor::ZtArrayDeleter>>>;

using MatrixArrays = OwnedArrayList<ztArray_tag>;
using ConstMatrixArrays = OwnedArrayList<const ztArray_tag>;

namespace detail {

/// Throws `std::logic_error` if one of the arguments is default-constructed.
KXUTIL_EXPORT void validateInput(const DataArrays& arguments);

/// Shared copies, which the caller owns. The first takes the big lock, the second does not.
KXUTIL_EXPORT std::vector<const ztArray_tag*> sharedCopiesUnderBFL(
    std::span<const ztArray_tag* const> arrays);
KXUTIL_EXPORT std::vector<const ztArray_tag*> sharedCopies(
    std::span<const ztArray_tag* const> arrays);

/// The first leaves `arrays` as they are. The second takes the plain ones and leaves null in their
/// place, but copies those that hold a function handle, an opaque array or an object.
KXUTIL_EXPORT MatrixArrays copyArrays(std::span<const ztArray_tag* const> arrays);
KXUTIL_EXPORT MatrixArrays adoptArrays(std::vector<ztArray_tag*>& arrays);

/// What a range of smart pointers points to.
template <class Pointers>
std::vector<const ztArray_tag*> borrowAll(const Pointers& pointers) {
    std::vector<const ztArray_tag*> arrays;
    arrays.reserve(pointers.size());
    for (const auto& pointer : pointers) {
        arrays.push_back(pointer.get());
    }
    return arrays;
}

/// Takes a list that has no other owner.
template <MatrixArray Array>
OwnedArrayList<Array> toListOf(MatrixArrays list) {
    if constexpr (std::is_const_v<Array>) {
        return boost::make_shared<ConstMatrixArrays::element_type>(
            std::make_move_iterator(list->begin()), std::make_move_iterator(list->end()));
    } else {
        return list;
    }
}

}  // namespace detail

/// From a caller's container to arguments. Matrix arrays are shared copies, which the caller owns.
template <class Inputs>
struct FEvalInputAdapter;

template <>
struct FEvalInputAdapter<void> {
    std::vector<const ztArray_tag*> operator()() const { return {}; }
};

template <>
struct FEvalInputAdapter<DataArrays> {
    kxutil::cmddistributor::EDIDataWrapper operator()(const DataArrays& inputs) const {
        return kxutil::cmddistributor::EDIDataWrapper(inputs);
    }
};

template <MatrixArray Array>
struct FEvalInputAdapter<std::vector<boost::shared_ptr<Array>>> {
    std::vector<const ztArray_tag*> operator()(
        const std::vector<boost::shared_ptr<Array>>& inputs) const {
        return detail::sharedCopiesUnderBFL(detail::borrowAll(inputs));
    }
};

template <MatrixArray Array>
struct FEvalInputAdapter<OwnedArrayList<Array>> {
    /// `inputs` must not be null.
    std::vector<const ztArray_tag*> operator()(const OwnedArrayList<Array>& inputs) const {
        return detail::sharedCopiesUnderBFL(detail::borrowAll(*inputs));
    }
};

/// From outputs to a caller's container.
template <class Outputs>
struct FEvalOutputAdapter;

template <>
struct FEvalOutputAdapter<void> {
    void operator()(const std::vector<ztArray_tag*>& /*outputs*/) const {}
};

template <>
struct KXUTIL_EXPORT FEvalOutputAdapter<DataArrays> {
    /// Empties the list, which may be null. Throws `RuntimeException` if one of the outputs is
    /// default-constructed: that is what is left of one that was too large to travel.
    DataArrays operator()(DataArraysPtr&& outputs) const;
};

template <MatrixArray Array>
struct FEvalOutputAdapter<OwnedArrayList<Array>> {
    /// What is left in `outputs` is still the caller's to destroy.
    OwnedArrayList<Array> operator()(std::vector<ztArray_tag*>& outputs) const {
        return detail::toListOf<Array>(detail::adoptArrays(outputs));
    }
};

template <class... Values>
struct FEvalOutputAdapter<std::tuple<Values...>> {
    /// Throws as the adapter of data arrays does, and `std::runtime_error` for too few outputs or
    /// for the first one of the wrong type or size.
    std::tuple<Values...> operator()(DataArraysPtr&& outputs) const {
        namespace checks = kxutil::cmddistributor::detail;
        const DataArrays arrays = FEvalOutputAdapter<DataArrays>()(std::move(outputs));
        checks::verifyMinimumOutputSize(sizeof...(Values), arrays.size());
        return [&]<std::size_t... Index>(std::index_sequence<Index...>) {
            return std::tuple<Values...>{checks::Array2T<Values>()(arrays[Index].view())...};
        }
        (std::index_sequence_for<Values...>());
    }
};

}  // namespace cmddistributor
