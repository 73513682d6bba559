#pragma once

/// External strings: the form in which the language's `string` objects are handed to an external
/// engine. One is a 1-by-1 opaque array around a cell array of the texts. It is serialized as that
/// cell array, and comes back as a `string`.
///
/// Any thread may call these functions, under the rules for matrix arrays.

#include <string>

#include "foundation/Export.hpp"
#include "matrix/Array.hpp"

namespace kxutil::extstring {

/// Registers the class. Later calls do nothing.
KXUTIL_EXPORT void extstrInitExtString();

KXUTIL_EXPORT std::string extstrGetClassName();

/// False for every array until the class is registered.
KXUTIL_EXPORT bool extstrIsExternalString(const ztArray_tag* array);

/// The external string of a `string` object or a cell array; null for anything else. Throws
/// `std::logic_error` until the class is registered.
KXUTIL_EXPORT matrix::ArrayPtr extstrCreateString(const matrix::ArrayPtr& value);

/// `value` with every `string` object in it, also inside cells and structs, replaced by an external
/// string; unchanged until the class is registered. Takes `value`, unless that is itself a `string`
/// which was replaced. Copies of `value` are not affected.
KXUTIL_EXPORT matrix::ArrayPtr extstrCreateConvertedStringCopy(matrix::ArrayPtr& value);

/// A shared copy of the cell array. Throws `std::invalid_argument` unless given an external string.
KXUTIL_EXPORT matrix::ArrayPtr extstrGetStringData(const ztArray_tag* array);

}  // namespace kxutil::extstring
