#pragma once

#include <string>

#include "foundation/Export.hpp"

struct KXUTIL_EXPORT Greeter {
    std::string greeting;
};

/// While one is registered, the greeter bundle's activator throws.
struct KXUTIL_EXPORT Obstacle {};
