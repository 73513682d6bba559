#include "matrix/Print.hpp"

#include <cstdarg>
#include <cstdio>

int utPrintf(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    const int printed = std::vprintf(format, arguments);
    va_end(arguments);
    std::fflush(stdout);
    return printed;
}
