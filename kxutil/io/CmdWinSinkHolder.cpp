/*
 * Holds the output and error sinks of a command window, two structured output ids and a queue of
 * postponed sink changes, all guarded by one mutex. Getters hand out copies, so a caller's sink
 * stays alive even if another thread replaces it. Changes queued with addDeferredSinkUpdate wait
 * until some thread calls runSinkUpdates, which takes them out in order, one at a time.
 */
#include "kxutil/io/CmdWinSinkHolder.hpp"

#include <utility>

namespace kxutil::io {

CmdWinSinkHolder::CmdWinSinkHolder(boost::shared_ptr<KXSink> outputSink,
                                   boost::shared_ptr<KXSink> errorSink)
    : outputSink_(std::move(outputSink)), errorSink_(std::move(errorSink)) {}

CmdWinSinkHolder::~CmdWinSinkHolder() = default;

boost::shared_ptr<KXSink> CmdWinSinkHolder::getSink(StreamTypeEnum type) const {
    const std::lock_guard lock(mutex_);
    // Any type other than OUTPUT, GENERIC_STREAM included, selects the error sink; setSink chooses
    // the same way.
    return type == OUTPUT ? outputSink_ : errorSink_;
}

void CmdWinSinkHolder::setSink(StreamTypeEnum type, boost::shared_ptr<KXSink> sink) {
    // The old sink leaves in `sink`, after the lock: its destructor may publish or write.
    const std::lock_guard lock(mutex_);
    (type == OUTPUT ? outputSink_ : errorSink_).swap(sink);
}

void CmdWinSinkHolder::addDeferredSinkUpdate(std::function<void()> update) {
    // An empty function must not enter the queue, because runSinkUpdates takes one as the end of
    // the work.
    if (update) {
        const std::lock_guard lock(mutex_);
        updates_.push_back(std::move(update));
        updatesPending_ = true;
    }
}

void CmdWinSinkHolder::runSinkUpdates() {
    if (updatesPending_) {
        while (const std::function<void()> update = takeNextUpdate()) {
            // Runs without the mutex, so an update may call setSink or queue another update, which
            // this same loop then runs. If it throws, it is already off the queue and the later
            // ones stay pending.
            update();
        }
    }
}

std::function<void()> CmdWinSinkHolder::takeNextUpdate() {
    const std::lock_guard lock(mutex_);
    if (updates_.empty()) {
        // Cleared under the same lock that found the queue empty, so an update added at that
        // moment cannot lose its flag.
        updatesPending_ = false;
        return nullptr;
    }
    std::function<void()> update = std::move(updates_.front());
    updates_.pop_front();
    return update;
}

CmdWinSinkHolder::IDType CmdWinSinkHolder::getDefaultStructuredId() const {
    const std::lock_guard lock(mutex_);
    return defaultStructuredId_;
}

CmdWinSinkHolder::IDType CmdWinSinkHolder::getCmdwinStructuredId() const {
    const std::lock_guard lock(mutex_);
    return cmdwinStructuredId_;
}

void CmdWinSinkHolder::setDefaultStructuredId(const IDType& id) {
    const std::lock_guard lock(mutex_);
    defaultStructuredId_ = id;
}

void CmdWinSinkHolder::setCmdwinStructuredId(const IDType& id) {
    const std::lock_guard lock(mutex_);
    cmdwinStructuredId_ = id;
}

}  // namespace kxutil::io
