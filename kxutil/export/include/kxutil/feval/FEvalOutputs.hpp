#pragma once

#include <memory>
#include <utility>

#include "foundation/Export.hpp"
#include "kxutil/feval/FEvalAdapters.hpp"
#include "kxutil/feval/FEvalResult.hpp"

namespace cmddistributor {
namespace detail {

/// Destroys `object` under the big lock without waiting for it: at once if the lock can be had,
/// else later on a thread of the message service.
KXUTIL_EXPORT void dropUnderBFL(std::shared_ptr<const void> object) noexcept;

/// These take the outputs out of the result of a call. They throw `RuntimeException` if it has none
/// that they can use.
KXUTIL_EXPORT DataArraysPtr takeDataOutputs(IIPResult& result);

class KXUTIL_EXPORT PendingMatrixOutputs {
public:
    explicit PendingMatrixOutputs(IIPResult& result);

    MatrixArrays take();

private:
    struct Payload;
    struct KXUTIL_EXPORT Drop {
        void operator()(Payload* payload) const noexcept;
    };

    std::unique_ptr<Payload, Drop> payload_;
};

/// For a caller who wants no outputs: gives back the references among those that came anyway.
KXUTIL_EXPORT void dropOutputs(IIPResult& result);

}  // namespace detail

/// The outputs of a call as matrix arrays, before they are rebuilt. That needs the big lock, so it
/// is left to the thread that wants them. One thread at a time.
///
/// Outputs that are never taken still give back the references among them.
template <MatrixArray Array>
class FEvalOutputs {
public:
    explicit FEvalOutputs(IIPResult& result) : pending_(result) {}

    /// Takes the big lock as `LockBFLHelper` does. Throws `std::logic_error` the second time, and
    /// `std::runtime_error` for bytes that this process cannot rebuild.
    OwnedArrayList<Array> take() { return detail::toListOf<Array>(pending_.take()); }

private:
    detail::PendingMatrixOutputs pending_;
};

}  // namespace cmddistributor
