#pragma once

/// A delegate owns the caller's promise, and satisfies it once both halves of a request's end are
/// in: its outcome, and the flush of its events. So a future is never ready before the output. The
/// request's tracking owns the delegate.
///
/// | state     | `setValue`, `setException`                | `eventsFlushed` |
/// |-----------|-------------------------------------------|-----------------|
/// | waiting   | parks the outcome                         | becomes flushed |
/// | parked    | replaces the parked outcome               | delivers it     |
/// | flushed   | delivers the outcome                      | nothing         |
/// | delivered | throws `boost::promise_already_satisfied` | nothing         |
/// | abandoned | drops the outcome                         | nothing         |
///
/// Any thread may call anything. The one that brings the second half satisfies the promise, under
/// no lock, and then raises the ready signal.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include <boost/exception_ptr.hpp>
#include <boost/optional/optional.hpp>
#include <boost/thread/future.hpp>

#include "foundation/Export.hpp"
#include "foundation/core/diag/Diagnostics.hpp"
#include "foundation/core/except/Exception.hpp"
#include "kxutil/cmddistributor/IIPResult.hpp"
#include "kxutil/core/ExecutionStatus.hpp"

namespace cmddistributor {

/// What does not depend on the result type: the flush, and a ready signal that others can wait for
/// without touching the caller's future.
class KXUTIL_EXPORT PromiseDelegate {
public:
    using ExecutionStatus = kxutil::cmddistributor::inExecutionStatus;

    PromiseDelegate() = default;
    PromiseDelegate(const PromiseDelegate&) = delete;
    PromiseDelegate& operator=(const PromiseDelegate&) = delete;
    virtual ~PromiseDelegate();

    /// Both return whether the events had been flushed. `result` must not be null.
    virtual bool setValue(std::unique_ptr<IIPResult> result) = 0;
    virtual bool setException(const boost::exception_ptr& exception) = 0;

    /// `callback` runs on each thread that begins to wait for the future before it is ready. What
    /// it throws leaves that wait.
    virtual void setWaitCallback(std::function<void()> callback) = 0;

    virtual void waitTillReady() const;
    virtual bool isPromiseDone() const;
    std::future_status waitFor(std::chrono::milliseconds duration) const;

    /// The execution status of the outcome that was parked, if one was. A parked exception that is
    /// no `RuntimeException` has none: it is delivered, and then thrown.
    virtual boost::optional<ExecutionStatus> eventsFlushed() = 0;

    /// Unless it has its outcome, the future reports `boost::broken_promise`. Releases all waiters.
    virtual void abandon() = 0;

    /// True once the events have been flushed.
    bool willNotDeadlock() const { return flushed_; }

protected:
    void recordFlush() { flushed_ = true; }

    /// Raises the ready signal.
    void tryRunTask();

    /// Throws `exception` unless it is a `RuntimeException`.
    static ExecutionStatus executionStatusOf(const boost::exception_ptr& exception);

private:
    std::atomic<bool> flushed_ = false;

    mutable std::mutex readyMutex_;
    mutable std::condition_variable becameReady_;
    std::atomic<bool> ready_ = false;  // raised under readyMutex_
};

namespace detail {

/// A function as the wait callback of a Boost promise. Boost copies the callback for each wait, and
/// passes a reference to the promise that may dangle.
class PromiseWaitCallback {
public:
    using result_type = void;

    explicit PromiseWaitCallback(std::function<void()> callback)
        : callback_(std::make_shared<const std::function<void()>>(std::move(callback))) {}

    template <class Promise>
    void operator()(Promise& /*promise*/) const {
        (*callback_)();
    }

private:
    std::shared_ptr<const std::function<void()>> callback_;
};

}  // namespace detail

/// The delegate of a future of `Result`. Destroying it without an outcome breaks the future.
template <class Result>
class PromiseDelegateT final : public PromiseDelegate {
public:
    /// Makes the future's value from a result without exception. What it throws goes into the
    /// future instead. May be null if `Result` is void.
    using Extract = Result (*)(IIPResult&);

    explicit PromiseDelegateT(Extract extract) : extract_(extract) {}

    /// Once only, before the delegate is shared.
    boost::future<Result> getFuture() { return promise_.get_future(); }

    bool setValue(std::unique_ptr<IIPResult> result) override {
        KXUTIL_ASSERT(result != nullptr);
        return accept(Outcome{std::move(result), {}});
    }

    bool setException(const boost::exception_ptr& exception) override {
        return accept(Outcome{nullptr, exception});
    }

    void setWaitCallback(std::function<void()> callback) override {
        const std::lock_guard lock(mutex_);
        if (callback && state_ == State::Open) {
            promise_.set_wait_callback(detail::PromiseWaitCallback(std::move(callback)));
        }
    }

    boost::optional<ExecutionStatus> eventsFlushed() override {
        std::unique_lock lock(mutex_);
        recordFlush();
        const std::optional<Outcome> outcome = std::exchange(parked_, std::nullopt);
        if (!outcome || state_ != State::Open) {
            lock.unlock();
            return boost::none;
        }
        deliver(std::move(lock), *outcome);
        return outcome->result ? outcome->result->getExecutionStatus()
                               : executionStatusOf(outcome->exception);
    }

    void abandon() override {
        std::unique_lock lock(mutex_);
        if (state_ == State::Open) {
            state_ = State::Abandoned;
            lock.unlock();
            promise_.set_exception(boost::broken_promise());
            tryRunTask();
        }
    }

private:
    enum class State { Open, Delivered, Abandoned };

    /// One of the two is set.
    struct Outcome {
        std::unique_ptr<IIPResult> result;
        boost::exception_ptr exception;
    };

    bool accept(std::optional<Outcome> outcome) {
        std::unique_lock lock(mutex_);
        if (!willNotDeadlock()) {
            parked_.swap(outcome);
            return false;
        }
        if (state_ == State::Delivered) {
            throw boost::promise_already_satisfied();
        }
        if (state_ == State::Open) {
            deliver(std::move(lock), *outcome);
        }
        return true;
    }

    void deliver(std::unique_lock<std::mutex> lock, const Outcome& outcome) {
        state_ = State::Delivered;
        lock.unlock();
        if (outcome.result) {
            setPromiseValue(*outcome.result);
        } else {
            promise_.set_exception(outcome.exception);
        }
        tryRunTask();
    }

    void setPromiseValue(IIPResult& result) {
        try {
            if constexpr (std::is_void_v<Result>) {
                if (extract_ != nullptr) {
                    extract_(result);
                }
                promise_.set_value();
            } else {
                promise_.set_value(extract_(result));
            }
        } catch (...) {
            promise_.set_exception(foundation::core::except::currentException());
        }
    }

    const Extract extract_;

    std::mutex mutex_;
    State state_ = State::Open;
    std::optional<Outcome> parked_;
    boost::promise<Result> promise_;  // belongs to the thread that ends State::Open
};

}  // namespace cmddistributor
