#include "kxutil/events/InputRequester.hpp"

namespace kxutil::prompt {

std::string to_string(InputRequester requester) {
    switch (requester) {
        case NO_PROMPT: return "NO_PROMPT";
        case BASE_PROMPT: return "BASE_PROMPT";
        case DEBUG_PROMPT: return "DEBUG_PROMPT";
        case INPUT_PROMPT: return "INPUT_PROMPT";
        case KEYBOARD_PROMPT: return "KEYBOARD_PROMPT";
        case PAUSE_PROMPT: return "PAUSE_PROMPT";
        case BANG_PROMPT: return "BANG_PROMPT";
        case DRAVELIN_DEBUG_PROMPT: return "DRAVELIN_DEBUG_PROMPT";
        case INCOMPLETE_BLOCK_PROMPT: return "INCOMPLETE_BLOCK_PROMPT";
        case MORE_PROMPT: return "MORE_PROMPT";
        case QUILLDARE_DEBUG_PROMPT: return "QUILLDARE_DEBUG_PROMPT";
        case TX_EQL_DEBUG_PROMPT: return "TX_EQL_DEBUG_PROMPT";
        case DRAVELIN_IN_EDITOR_DEBUG_PROMPT: return "DRAVELIN_IN_EDITOR_DEBUG_PROMPT";
    }
    return "INVALID_PROMPT";
}

}  // namespace kxutil::prompt
