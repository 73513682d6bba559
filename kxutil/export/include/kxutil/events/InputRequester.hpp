#pragma once

#include <cstdint>
#include <string>

#include "foundation/Export.hpp"

namespace kxutil::prompt {

/// The kind of prompt at which an interpreter asks for input. Archives carry the number, and one
/// that has no name here passes through them unchanged.
enum InputRequester : std::int32_t {
    NO_PROMPT = -1,
    BASE_PROMPT = 0,
    DEBUG_PROMPT = 1,
    INPUT_PROMPT = 2,
    KEYBOARD_PROMPT = 3,
    PAUSE_PROMPT = 4,
    BANG_PROMPT = 5,
    DRAVELIN_DEBUG_PROMPT = 6,
    INCOMPLETE_BLOCK_PROMPT = 7,
    MORE_PROMPT = 8,
    QUILLDARE_DEBUG_PROMPT = 10,
    TX_EQL_DEBUG_PROMPT = 11,
    DRAVELIN_IN_EDITOR_DEBUG_PROMPT = 13,
};

/// The enumerator's own name, or "INVALID_PROMPT" for a value that has none.
KXUTIL_EXPORT std::string to_string(InputRequester requester);

}  // namespace kxutil::prompt
