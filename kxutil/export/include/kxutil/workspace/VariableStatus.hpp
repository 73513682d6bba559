#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "foundation/Export.hpp"
#include "foundation/korvandata/Array.hpp"

namespace kxutil::workspace {

/// What the owner of a workspace says of a variable. The first three have the numbers of
/// `IVariableInfo::VariableStatus`.
enum VariableStatus : std::int32_t {
    NOT_A_VARIABLE = 0,
    IS_VARIABLE = 1,
    VARIABLE_WITH_VALUE = 2,
    VARIABLE_NOT_CHANGED = 3,  ///< the value is left out, because the receiver has it already
};

/// The enumerator's name, or nothing for another number.
KXUTIL_EXPORT std::string toString(VariableStatus status);

using StatusAndValue = std::pair<VariableStatus, foundation::korvandata::Array>;
using VariableEntry = std::pair<std::string, StatusAndValue>;

}  // namespace kxutil::workspace
