#pragma once

#include <mutex>

#include "foundation/Export.hpp"
#include "foundation/msg_svc/threadutil/CountedMutex.hpp"

namespace kxutil::cmddistributor {

/// Holds the big lock for a scope, on any thread, also one that holds it already. It belongs to the
/// thread that made it, which is the one to destroy it.
///
/// A plain `lock` waits until the running command is over. This asks every interpreter of the
/// process to step aside between two statements, so it gets the lock from a busy one too. It still
/// waits, without a deadline, for a host thread that holds the lock.
class KXUTIL_EXPORT LockBFLHelper {
public:
    /// Throws what `CmdDistributor::enqueue` throws, and then holds nothing.
    LockBFLHelper();
    ~LockBFLHelper() = default;
    LockBFLHelper(const LockBFLHelper&) = delete;
    LockBFLHelper& operator=(const LockBFLHelper&) = delete;

private:
    std::unique_lock<foundation::msg_svc::threadutil::CountedMutex> lock_;
};

}  // namespace kxutil::cmddistributor
