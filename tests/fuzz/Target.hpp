#pragma once

/// What each fuzz target defines. `scripts/fuzz` links a target with LibFuzzer.cpp, and every other
/// build links it with Replay.cpp.

#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

/// Gives any bytes to the reader. False if it refused them in the way that it promises to; any
/// other exception is a finding.
bool accepts(std::string_view bytes);

/// Valid inputs, made by our own writers.
std::vector<std::string> seeds();

/// Reports a finding unless `holds`.
inline void require(bool holds, const char* what) {
    if (!holds) {
        std::cerr << "Not true: " << what << '\n';
        std::abort();
    }
}

}  // namespace fuzz
