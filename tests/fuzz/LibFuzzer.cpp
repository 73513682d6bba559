/*
 * Hands each libFuzzer input to the linked target and ignores its verdict.
 */
#include <cstddef>
#include <cstdint>

#include "fuzz/Target.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::accepts({reinterpret_cast<const char*>(data), size});
    return 0;
}
