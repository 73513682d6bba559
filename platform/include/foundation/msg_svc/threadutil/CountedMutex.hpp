#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>

#include <boost/shared_ptr.hpp>

#include "foundation/Export.hpp"

namespace foundation::msg_svc::threadutil {

/// A mutex that its holder may lock again, and that knows whether the calling thread holds it.
class KXUTIL_EXPORT CountedMutex {
public:
    constexpr CountedMutex() noexcept = default;

    void lock();
    bool try_lock();

    /// Only the holder may call it.
    void unlock() noexcept;

    /// True when the calling thread holds the mutex.
    bool isLocked() const noexcept;

private:
    friend class ReleaseCountedMutexGuard;

    std::mutex mutex_;
    std::atomic<const void*> holder_ = nullptr;
    std::size_t count_ = 0;  // guarded by mutex_
};

/// Gives up the calling thread's whole hold on a mutex, if it has one, and takes it back at the end
/// of the scope.
class KXUTIL_EXPORT ReleaseCountedMutexGuard {
public:
    explicit ReleaseCountedMutexGuard(CountedMutex& mutex) noexcept;
    ~ReleaseCountedMutexGuard();
    ReleaseCountedMutexGuard(const ReleaseCountedMutexGuard&) = delete;
    ReleaseCountedMutexGuard& operator=(const ReleaseCountedMutexGuard&) = delete;

private:
    CountedMutex& mutex_;
    std::size_t count_ = 0;
};

/// The process's big lock, which guards what belongs to the interpreter. It is never destroyed. The
/// message service itself never takes it.
KXUTIL_EXPORT boost::shared_ptr<CountedMutex> getBFL();

/// What an interpreter thread holds while it runs a request. It points to the big lock.
KXUTIL_EXPORT extern CountedMutex* const qcr_mutex;

}  // namespace foundation::msg_svc::threadutil
