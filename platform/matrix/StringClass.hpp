#pragma once

#include "matrix/Opaque.hpp"

namespace matrix::detail {

/// The built-in class "string".
const OpaqueClass& stringClass();

}  // namespace matrix::detail
