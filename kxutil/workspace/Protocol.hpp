#pragma once

/// The small rules that the holder and the proxy share.

#include <cstddef>
#include <stdexcept>
#include <string>

#include "foundation/korvandata/Workspace.hpp"
#include "foundation/msg_svc/exchange/Address.hpp"
#include "kxutil/workspace/VariableStatus.hpp"

namespace kxutil::workspace {

/// The option of every submit.
inline constexpr unsigned kNoOption = 0;

inline foundation::msg_svc::exchange::Address unorderedQueueOf(const std::string& exchangeName) {
    return {exchangeName, foundation::msg_svc::exchange::Address::SpecializedQueues::unordered()};
}

/// A status that data arrays do not know counts as no variable.
constexpr foundation::korvandata::IVariableInfo::VariableStatus toInfoStatus(
    VariableStatus status) {
    using foundation::korvandata::IVariableInfo;
    switch (status) {
        case IS_VARIABLE: return IVariableInfo::IS_VARIABLE;
        case VARIABLE_WITH_VALUE: return IVariableInfo::VARIABLE_WITH_VALUE;
        default: return IVariableInfo::NOT_A_VARIABLE;
    }
}

inline void requireOneValueForEachName(std::size_t names, std::size_t values) {
    if (names != values) {
        throw std::invalid_argument("cannot set " + std::to_string(names) + " variables to " +
                                    std::to_string(values) + " values");
    }
}

}  // namespace kxutil::workspace
