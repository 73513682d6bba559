#pragma once

/// Lists of matrix arrays, to and from the bytes in which they travel in a function call. An entry
/// of a list may be null.

#include <vector>

#include "foundation/Export.hpp"
#include "matrix/Array.hpp"

namespace cmddistributor::detail {

/// One byte vector for each array, in order. Holds the big lock throughout. Throws what
/// `ztSerialize` throws.
KXUTIL_EXPORT std::vector<std::vector<unsigned char>> serializeZtArrays(
    const std::vector<const ztArray_tag*>& arrays);

/// The way back; the caller owns the new arrays. Holds the big lock throughout. Throws what
/// `ztDeserialize` throws, after destroying the arrays made so far.
KXUTIL_EXPORT std::vector<ztArray_tag*> deserializeZtArrays(
    const std::vector<std::vector<unsigned char>>& byteList);

/// Destroy the arrays and empty the list. They take no lock.
KXUTIL_EXPORT void nullSafeZtConstVecDestroy(std::vector<const ztArray_tag*>& arrays) noexcept;
KXUTIL_EXPORT void nullSafeZtVecDestroy(std::vector<ztArray_tag*>& arrays) noexcept;

}  // namespace cmddistributor::detail
