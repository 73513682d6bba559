#pragma once

/// Stack frames as the language sees them: a struct array with the fields "file", "name" and
/// "line". The caller owns what it is given. Any thread may call, under the rules for matrix
/// arrays, and errors of the matrix API reach the caller.

#include <vector>

#include "foundation/Export.hpp"
#include "kxutil/core/StackFrame.hpp"
#include "matrix/Array.hpp"

namespace cmddistributor {

KXUTIL_EXPORT matrix::ArrayPtr convertStack(const std::vector<StackFrame>& frames);

/// The first 200 frames; none for null. A missing field reads as empty text, or as line 0.
KXUTIL_EXPORT std::vector<StackFrame> convertStack(const ztArray_tag* stack);

}  // namespace cmddistributor
