#pragma once

#include <string>
#include <utility>

#include "foundation/Export.hpp"

struct KXUTIL_EXPORT Greeter {
    // For clang 14, which cannot make an aggregate from parentheses.
    explicit Greeter(std::string text) : greeting(std::move(text)) {}

    std::string greeting;
};

/// While one is registered, the greeter bundle's activator throws.
struct KXUTIL_EXPORT Obstacle {};
