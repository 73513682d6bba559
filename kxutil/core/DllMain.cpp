#include "kxutil/core/DllMain.hpp"

#include <dlfcn.h>

#include "foundation/msg_svc/Shutdown.hpp"

int DllMain(void* /*module*/, unsigned long reason, void* reserved) {
    if (reason == kxutil::kProcessDetach) {
        foundation::msg_svc::shutdown::setProcessTerminating(reserved != nullptr);
    }
    return 1;
}

// The loader does not say why it finalizes a library, but the order of events does:
//
//   loaded with the program   is never unloaded, so any finalization is the exit
//   loaded by dlopen          at exit its static destructors run before its ELF destructor,
//                             on dlclose after it
namespace {

const void* libraryOf(const void* address) {
    Dl_info info{};
    return ::dladdr(address, &info) != 0 ? info.dli_fbase : nullptr;
}

/// Only valid while the library is being initialized: dlopen adds a library to the program's
/// global scope afterwards, if at all.
bool isLoadedWithProgram() {
    void* program = ::dlopen(nullptr, RTLD_LAZY);
    const void* entry = ::dlsym(program, "DllMain");
    ::dlclose(program);
    return libraryOf(entry) == libraryOf(reinterpret_cast<const void*>(&libraryOf));
}

const bool loadedWithProgram = isLoadedWithProgram();

void detachOnce(bool processIsEnding) {
    static bool detached = false;
    if (!detached) {
        detached = true;
        DllMain(nullptr, kxutil::kProcessDetach, processIsEnding ? &detached : nullptr);
    }
}

[[gnu::destructor]] void onElfDestruction() {
    detachOnce(loadedWithProgram);
}

const struct StaticDestructionWatch {
    ~StaticDestructionWatch() { detachOnce(true); }
} staticDestructionWatch;

}  // namespace
