#include "kxutil/cmddistributor/PromiseDelegate.hpp"

#include "kxutil/core/RuntimeException.hpp"

namespace cmddistributor {

PromiseDelegate::~PromiseDelegate() = default;

void PromiseDelegate::waitTillReady() const {
    std::unique_lock lock(readyMutex_);
    becameReady_.wait(lock, [this] { return ready_.load(); });
}

bool PromiseDelegate::isPromiseDone() const {
    return ready_;
}

std::future_status PromiseDelegate::waitFor(std::chrono::milliseconds duration) const {
    std::unique_lock lock(readyMutex_);
    const bool ready = becameReady_.wait_for(lock, duration, [this] { return ready_.load(); });
    return ready ? std::future_status::ready : std::future_status::timeout;
}

void PromiseDelegate::tryRunTask() {
    const std::lock_guard lock(readyMutex_);
    ready_ = true;
    becameReady_.notify_all();
}

PromiseDelegate::ExecutionStatus PromiseDelegate::executionStatusOf(
    const boost::exception_ptr& exception) {
    try {
        boost::rethrow_exception(exception);
    } catch (const RuntimeException& error) {
        return error.getExecutionStatus();
    }
}

}  // namespace cmddistributor
