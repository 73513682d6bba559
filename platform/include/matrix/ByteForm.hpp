#pragma once

/// The byte form of a matrix array, for another process on the same machine. An opaque array
/// travels as its saved form, and its class must be registered where it is read.

#include <cstddef>

#include "foundation/Export.hpp"
#include "matrix/Array.hpp"

namespace matrix::detail::noninlined::zt_array_api {

/// A uint8 row holding the bytes of `array`, which may be null. Throws `std::invalid_argument` if
/// it holds a function handle, an object, or an opaque array without a saved form.
KXUTIL_EXPORT ArrayPtr ztSerialize(const ztArray_tag* array);

/// The array, or null, that was serialized. Safe on any bytes: throws `std::runtime_error` unless
/// they are exactly one byte form.
KXUTIL_EXPORT ArrayPtr ztDeserialize(const void* bytes, std::size_t count);

}  // namespace matrix::detail::noninlined::zt_array_api
