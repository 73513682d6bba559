// Prints what the library tells the message service as it goes away. With a path it loads the
// library itself, and with a further argument it unloads it too.

#include <dlfcn.h>

#include <cstdio>

#include "foundation/msg_svc/Shutdown.hpp"

// The program's definition takes precedence over the platform's.
void foundation::msg_svc::shutdown::setProcessTerminating(bool terminating) noexcept {
    std::printf("terminating=%d ", static_cast<int>(terminating));
}

int main(int argc, char** argv) {
    if (argc > 1) {
        void* library = ::dlopen(argv[1], RTLD_NOW | RTLD_GLOBAL);
        if (library == nullptr) {
            std::puts(::dlerror());
            return 1;
        }
        if (argc > 2) {
            ::dlclose(library);
        }
    }
    std::printf("returned ");
}
