#pragma once

/// What the writing process writes, and so what the test expects.

#include <string>

#include "foundation/msg_svc/exchange/IDType.hpp"

namespace script {

inline constexpr foundation::msg_svc::exchange::IDType kRequest(7, 42);

/// On the output stream, each flushed.
inline constexpr int kLines = 20'000;

inline std::string line(int number) {
    return "line " + std::to_string(number) + " é😀\n";
}

/// On the error stream, unit by unit, so that full batches end within a surrogate pair.
inline std::u16string surrogatePairs() {
    std::u16string text;
    for (int i = 0; i < 50'000; ++i) {
        text += u"😀";
    }
    return text;
}

}  // namespace script
