#include "foundation/msg_svc/threadutil/AdaptiveSpin.hpp"

#include <sched.h>

namespace foundation::msg_svc::threadutil {

bool AdaptiveSpin::hasSeveralCores() noexcept {
    static const bool several = [] {
        cpu_set_t allowed;
        return ::sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) > 1;
    }();
    return several;
}

void AdaptiveSpin::relax() noexcept {
#if defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}

}  // namespace foundation::msg_svc::threadutil
