#pragma once

/// The 8-by-1 cell array that is serialized in place of a reference array.

#include "matrix/Opaque.hpp"

namespace kxutil::matrixref {

/// All eight elements are absent for a reference that has no record.
matrix::ArrayPtr refClassToSavedForm(const ztArray_tag* reference);

/// A remote reference if the writer keeps the value, and the value itself if this process does.
/// An empty reference if neither does, or `saved` is not a saved form.
matrix::ArrayPtr refClassFromSavedForm(const matrix::OpaqueClass& type, const ztArray_tag* saved);

}  // namespace kxutil::matrixref
