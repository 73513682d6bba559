#include "kxutil/cmddistributor/RequestTracking.hpp"

#include <utility>

#include <boost/exception/diagnostic_information.hpp>

#include "cmddistributor/SinkOutput.hpp"
#include "foundation/core/util/ScopeGuard.hpp"
#include "foundation/log/DiagnosticLogger.hpp"
#include "foundation/msg_svc/threadutil/CountedMutex.hpp"
#include "kxutil/io/RichCommandWindowFeature.hpp"

namespace cmddistributor {
namespace {

namespace threadutil = foundation::msg_svc::threadutil;
using CancelStatus = CmdDistributor::CancelStatus;
using RequestTracking = CmdDistributor::RequestTracking;

/// The request whose parked send this thread is running.
thread_local RequestTracking* sentByThisThread = nullptr;

RequestTracking::EventCallbacks eventCallbacksOf(const RunOptions& options) {
    RequestTracking::EventCallbacks callbacks;
    options.processSubscriptions([&callbacks](const auto& typeName, const auto& callback) {
        callbacks.emplace(typeName, callback);
    });
    return callbacks;
}

CancelStatus cancelStatusOf(kxutil::cmddistributor::inExecutionStatus status) {
    return status == kxutil::cmddistributor::EXECUTION_INTERRUPTED ? CancelStatus::Interrupted
                                                                   : CancelStatus::NotCancelled;
}

/// Empty for an exception that says nothing about a cancel.
boost::optional<CancelStatus> cancelStatusOf(const boost::exception_ptr& exception) {
    try {
        boost::rethrow_exception(exception);
    } catch (const AlreadyCancelledException&) {
        return CancelStatus::Cancelled;
    } catch (const RuntimeException& error) {
        return cancelStatusOf(error.getExecutionStatus());
    } catch (...) {
        return boost::none;
    }
}

void runContinuation(const std::function<void()>& continuation) noexcept {
    try {
        continuation();
    } catch (...) {
        const foundation::log::DiagnosticLogger logger("cmddistributor::RequestTracking");
        KXUTIL_LOG(logger, foundation::log::Severity::Unhandled)
            << "Unhandled exception caught from CmdRequest continuation: "
            << boost::current_exception_diagnostic_information(/*verbose=*/true);
    }
}

}  // namespace

void CmdDistributor::RequestTrackingDeleter::operator()(RequestTracking* tracking) const noexcept {
    delete tracking;
}

RequestTracking::RequestTracking(boost::shared_ptr<CmdRequest> request,
                                 std::unique_ptr<PromiseDelegate>&& delegate, bool checkForDeadlock,
                                 std::function<void()>&& continuation, bool local,
                                 const RunOptions& options)
    : request_(std::move(request)),
      delegate_(std::move(delegate)),
      checkForDeadlock_(checkForDeadlock),
      local_(local),
      groupNames_(options.getGroupNames().begin(), options.getGroupNames().end()),
      eventCallbacks_(eventCallbacksOf(options)),
      structuredCallbacks_(options) {
    if (continuation) {
        continuations_.push_back(std::move(continuation));
    }
    if (kxutil::io::isRichCommandWindowFeatureEnabled() &&
        (options.getOutSink() != nullptr || options.getErrSink() != nullptr)) {
        structuredCallbacks_.set(
            kxutil::io::StructuredOutputEvent::Traits::getTypeName(),
            [out = options.getOutSink(), err = options.getErrSink()](const auto& event) {
                detail::writeFallbackText(event, out.get(), err.get());
            });
    }
}

RequestTracking::~RequestTracking() {
    drop();
}

bool RequestTracking::executeStructuredOutputCallback(
    const kxutil::io::StructuredOutputEvent& event) const {
    return structuredCallbacks_.execute(event);
}

bool RequestTracking::isRequestDone() const {
    return !hasPromise() || delegate_->isPromiseDone();
}

bool RequestTracking::willNotDeadlock() const {
    return !hasPromise() || delegate_->willNotDeadlock();
}

void RequestTracking::waitTillReady() const {
    if (hasPromise()) {
        delegate_->waitTillReady();
    }
}

void RequestTracking::setWaitCallback(std::function<void()> callback) {
    if (hasPromise()) {
        delegate_->setWaitCallback(std::move(callback));
    }
}

// What is waited for runs callbacks, which may need the big lock. That lock comes before ours, so
// it is taken back with ours released.
template <class Condition>
RequestTracking::Lock RequestTracking::lockWhen(Condition condition) const {
    Lock lock(mutex_);
    while (!condition()) {
        {
            const threadutil::ReleaseCountedMutexGuard released(*threadutil::getBFL());
            changed_.wait(lock, condition);
            lock.unlock();
        }
        lock.lock();
    }
    return lock;
}

RequestTracking::Lock RequestTracking::lockBetweenSends() const {
    endSendOfThisThread();
    return lockWhen([this] { return !sending_; });
}

void RequestTracking::endSendOfThisThread() {
    if (RequestTracking* const tracking = std::exchange(sentByThisThread, nullptr)) {
        const Lock lock(tracking->mutex_);
        tracking->sending_ = false;
        tracking->changed_.notify_all();
    }
}

bool RequestTracking::setReadyToExecuteCb(std::function<void()> send) {
    const Lock lock = lockBetweenSends();
    parkedSend_.swap(send);
    return send != nullptr;
}

bool RequestTracking::isReadyToExecute() const {
    const Lock lock = lockBetweenSends();
    return parkedSend_ == nullptr;
}

void RequestTracking::readyToExecute() {
    Lock lock(mutex_);
    const std::function<void()> send = std::exchange(parkedSend_, nullptr);
    if (!send) {
        return;
    }
    sending_ = true;
    lock.unlock();

    endSendOfThisThread();
    sentByThisThread = this;
    const foundation::core::util::scope_guard sent(&endSendOfThisThread);
    send();
}

// A report is taken under our lock, and its trace records are written there. The first half goes
// to the delegate under the lock too, where it is only recorded. So the second always finds it
// there, and its thread is the one that ends the request.

template <class Handover>
bool RequestTracking::end(Lock lock, const TraceNotes* notes, Handover handOver) {
    ended_ = true;
    status_ = outcomeStatus_.value_or(status_);
    trace(notes, &TraceNotes::end);
    lock.unlock();

    if (hasPromise()) {
        handOver(*delegate_);
    }
    for (const auto& continuation : takeContinuations()) {
        runContinuation(continuation);
    }
    answerCancel();
    return true;
}

/// A record that cannot be written must not keep the request from ending.
void RequestTracking::trace(const TraceNotes* notes,
                            TraceStatus TraceNotes::*status) const noexcept {
    if (notes == nullptr || request_ == nullptr || !notes->logger.getEnabled()) {
        return;
    }
    try {
        notes->logger.log(request_->getIIP(), notes->id, notes->*status);
    } catch (...) {
        const foundation::log::DiagnosticLogger logger("cmddistributor::RequestTracking");
        KXUTIL_LOG(logger, foundation::log::Severity::Unhandled)
            << "Cannot trace request " << notes->id << ": "
            << boost::current_exception_diagnostic_information();
    }
}

template <class Handover>
bool RequestTracking::reportOutcome(boost::optional<CancelStatus> status, const TraceNotes* notes,
                                    Handover handOver) {
    Lock lock(mutex_);
    if (ended_) {
        return false;
    }
    trace(notes, &TraceNotes::arrival);
    hasOutcome_ = true;
    outcomeStatus_ = status;
    if (flushed_) {
        return end(std::move(lock), notes, std::move(handOver));
    }
    if (hasPromise()) {
        handOver(*delegate_);  // parked there, in place of any outcome before it
    }
    return false;
}

bool RequestTracking::setValue(std::unique_ptr<IIPResult> result, const TraceNotes* notes) {
    const boost::optional<RuntimeException>& error = result->getException();
    if (error && error->getShutdown() && local_) {
        return drop(notes);
    }
    return reportOutcome(cancelStatusOf(result->getExecutionStatus()), notes, [&](auto& delegate) {
        if (error) {
            delegate.setException(boost::copy_exception(*error));
        } else {
            delegate.setValue(std::move(result));
        }
    });
}

bool RequestTracking::setException(const boost::exception_ptr& exception) {
    return reportOutcome(cancelStatusOf(exception), nullptr,
                         [&](auto& delegate) { delegate.setException(exception); });
}

namespace {

void reportFlush(PromiseDelegate& delegate) {
    try {
        delegate.eventsFlushed();
    } catch (...) {
        // The parked exception, which the future has now.
    }
}

}  // namespace

bool RequestTracking::eventmgrFlushed(const TraceNotes* notes) {
    Lock lock(mutex_);
    if (ended_) {
        return false;
    }
    trace(notes, &TraceNotes::arrival);
    if (std::exchange(flushed_, true)) {
        return false;
    }
    if (hasOutcome_) {
        return end(std::move(lock), notes, reportFlush);
    }
    if (hasPromise()) {
        reportFlush(*delegate_);
    }
    return false;
}

bool RequestTracking::discard(const TraceNotes* notes) {
    Lock lock(mutex_);
    if (ended_) {
        return false;
    }
    trace(notes, &TraceNotes::arrival);
    if (!std::exchange(flushed_, true)) {
        if (hasOutcome_) {
            return end(std::move(lock), notes, reportFlush);  // the outcome that came first stands
        }
        if (hasPromise()) {
            reportFlush(*delegate_);
        }
    }
    hasOutcome_ = true;
    outcomeStatus_ = CancelStatus::Cancelled;
    return end(std::move(lock), notes, [](PromiseDelegate& delegate) {
        delegate.setException(boost::copy_exception(AlreadyCancelledException()));
    });
}

bool RequestTracking::drop(const TraceNotes* notes) noexcept {
    {
        const Lock lock(mutex_);
        if (ended_.exchange(true)) {
            return false;
        }
        trace(notes, &TraceNotes::arrival);
        trace(notes, &TraceNotes::end);
    }
    if (hasPromise()) {
        delegate_->abandon();
    }
    takeContinuations();
    answerCancel();
    return true;
}

std::vector<std::function<void()>> RequestTracking::takeContinuations() {
    const Lock lock(mutex_);
    continuationsTaken_ = true;
    return std::move(continuations_);
}

void RequestTracking::then(std::function<void()> continuation) {
    if (const Lock lock(mutex_); !continuationsTaken_) {
        continuations_.push_back(std::move(continuation));
        return;
    }
    runContinuation(continuation);
}

bool RequestTracking::beginOutput() {
    const Lock lock(mutex_);
    if (outputClosed_ || ended_) {
        return false;
    }
    ++writers_;
    return true;
}

bool RequestTracking::endOutput() {
    const Lock lock(mutex_);
    return --writers_ == 0 && outputClosed_;
}

bool RequestTracking::closeOutput() {
    const Lock lock(mutex_);
    return !std::exchange(outputClosed_, true) && writers_ == 0;
}

void RequestTracking::cancel(std::unique_ptr<CancelPromise>&& answer) {
    Lock lock(mutex_);
    if (ended_) {
        const CancelStatus status = status_;
        lock.unlock();
        std::exchange(answer, nullptr)->set_value(status);
    } else if (pendingCancel_ == nullptr) {
        pendingCancel_ = std::move(answer);
    } else {
        throw AlreadyCancelledException();
    }
}

void RequestTracking::cancelled(const CancelStatus& status) {
    if (const Lock lock(mutex_); !ended_) {
        status_ = status;
    }
    answerCancel();
}

void RequestTracking::answerCancel() {
    Lock lock(mutex_);
    const std::unique_ptr<CancelPromise> answer = std::move(pendingCancel_);
    if (answer != nullptr) {
        const CancelStatus status = status_;
        changed_.notify_all();
        lock.unlock();
        answer->set_value(status);
    }
}

void RequestTracking::waitForCancelAnswer() const {
    lockWhen([this] { return pendingCancel_ == nullptr; });
}

}  // namespace cmddistributor
