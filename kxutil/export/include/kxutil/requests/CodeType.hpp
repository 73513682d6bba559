#pragma once

#include <cstdint>

namespace cmddistributor {

/// How the text of an evaluation is to be taken.
enum class CodeType : std::int32_t {
    CodeBlockType = 0,
    ScriptType = 1,
    ConventionalType = 2,
    Undefined = 3,
};

}  // namespace cmddistributor
