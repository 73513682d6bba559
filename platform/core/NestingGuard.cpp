#include "foundation/core/util/NestingGuard.hpp"

#include <stdexcept>
#include <string>

namespace foundation::core::util {
namespace {

thread_local int depth = 0;

}  // namespace

NestingGuard::NestingGuard(const char* what) {
    if (depth == kMaxDepth) {
        throw std::runtime_error(std::string(what) + " nested more than " +
                                 std::to_string(kMaxDepth) + " levels deep");
    }
    ++depth;
}

NestingGuard::~NestingGuard() {
    --depth;
}

}  // namespace foundation::core::util
