#include "foundation/msg_svc/threadutil/CountedMutex.hpp"

#include <utility>

#include "foundation/core/diag/Diagnostics.hpp"
#include "foundation/core/util/Immortal.hpp"

namespace foundation::msg_svc::threadutil {
namespace {

const void* thisThread() noexcept {
    static thread_local char token;
    return &token;
}

constinit CountedMutex bigLock;
static_assert(std::is_trivially_destructible_v<CountedMutex>, "the big lock outlives its users");

}  // namespace

void CountedMutex::lock() {
    if (!isLocked()) {
        mutex_.lock();
        holder_.store(thisThread(), std::memory_order_relaxed);
    }
    ++count_;
}

bool CountedMutex::try_lock() {
    if (!isLocked()) {
        if (!mutex_.try_lock()) {
            return false;
        }
        holder_.store(thisThread(), std::memory_order_relaxed);
    }
    ++count_;
    return true;
}

void CountedMutex::unlock() noexcept {
    KXUTIL_ASSERT(isLocked());
    if (--count_ == 0) {
        holder_.store(nullptr, std::memory_order_relaxed);
        mutex_.unlock();
    }
}

bool CountedMutex::isLocked() const noexcept {
    return holder_.load(std::memory_order_relaxed) == thisThread();
}

ReleaseCountedMutexGuard::ReleaseCountedMutexGuard(CountedMutex& mutex) noexcept : mutex_(mutex) {
    if (mutex_.isLocked()) {
        count_ = std::exchange(mutex_.count_, 1);
        mutex_.unlock();
    }
}

ReleaseCountedMutexGuard::~ReleaseCountedMutexGuard() {
    if (count_ > 0) {
        mutex_.lock();
        mutex_.count_ += count_ - 1;
    }
}

boost::shared_ptr<CountedMutex> getBFL() {
    static core::util::Immortal<boost::shared_ptr<CountedMutex>> shared(&bigLock,
                                                                        [](CountedMutex*) {});
    return *shared;
}

constinit CountedMutex* const qcr_mutex = &bigLock;

}  // namespace foundation::msg_svc::threadutil
