#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include <boost/make_shared.hpp>
#include <boost/thread/future.hpp>

#include "foundation/msg_svc/exchange/Address.hpp"
#include "foundation/msg_svc/exchange/ExchangeApi.hpp"
#include "foundation/msg_svc/threadutil/AdaptiveSpin.hpp"
#include "kxutil/workspace/Interruption.hpp"
#include "workspace/Protocol.hpp"

namespace kxutil::workspace {

/// What a wait that an `Interruption` ended throws. The owner may yet act on what it was sent.
class WaitInterrupted : public std::runtime_error {
public:
    explicit WaitInterrupted(const foundation::msg_svc::exchange::Address& owner);
};

/// A thread's wait for one answer of the owner of a workspace. It ends when the answer comes, when
/// the submit fails, or when the interruption in force on the thread ends it. Each of the three
/// settles the wait's promise, and the first one wins; the others are dropped, so that a late
/// answer harms nobody.
class OwnerWait {
public:
    using Address = foundation::msg_svc::exchange::Address;
    using MessagePtr = foundation::msg_svc::exchange::MessagePtr;
    using ReplyPtr = foundation::msg_svc::exchange::ReplyPtr;

    template <class T>
    using PromisePtr = boost::shared_ptr<boost::promise<T>>;
    template <class T>
    using Fill = std::function<void(const PromisePtr<T>&, const ReplyPtr&)>;

    /// Sends `message` to `owner` and returns the value that `fill` gives the promise when the
    /// answer comes. Throws the exception that `fill` gives it instead, the submit's failure, or
    /// `WaitInterrupted`; if the interruption came before, nothing is sent.
    template <class T>
    static T submit(MessagePtr message, const Address& owner, Fill<T> fill);

private:
    using Clock = Interruption::Clock;

    template <class T>
    class Pending {
    public:
        const PromisePtr<T> promise = boost::make_shared<boost::promise<T>>();

        /// Calls `settle` with the promise unless another settled it first. True if it did. What
        /// `settle` throws is the promise's exception, since nobody else will settle it.
        template <class Settle>
        bool settle(const Settle& settle) {
            if (isTaken_.exchange(true)) {
                return false;
            }
            try {
                settle(promise);
            } catch (...) {
                promise->set_exception(boost::current_exception());
            }
            isSettled_ = true;
            return true;
        }

        bool isSettled() const { return isSettled_; }

        /// Settles the promise as interrupted, with no value and no exception to share: the error
        /// is made on the waiting thread, as the string of an exception that another thread
        /// destroys is shared with its copies without a lock that every tool can see.
        bool interrupt() {
            return settle([this](const auto& promise) {
                isInterrupted_ = true;
                promise->set_value(T{});
            });
        }

        bool isInterrupted() const { return isInterrupted_; }

    private:
        std::atomic<bool> isTaken_ = false;
        std::atomic<bool> isSettled_ = false;
        std::atomic<bool> isInterrupted_ = false;
    };

    /// `end` settles the promise as interrupted unless it is settled already, and says whether it
    /// did. It may run on any thread until the end of the wait. Throws `WaitInterrupted` when the
    /// interruption has ended every wait already.
    OwnerWait(const Address& owner, std::function<bool()> end);
    ~OwnerWait();
    OwnerWait(const OwnerWait&) = delete;
    OwnerWait& operator=(const OwnerWait&) = delete;

    /// Until `future` is ready, or the deadline has passed and the wait is ended.
    template <class Future, class IsSettled>
    void await(Future& future, const IsSettled& isSettled);

    void endAtDeadline();

    Interruption* interruption_ = nullptr;
    Clock::time_point deadline_ = Clock::time_point::max();
    std::function<bool()> end_;
};

template <class T>
T OwnerWait::submit(MessagePtr message, const Address& owner, Fill<T> fill) {
    const auto pending = std::make_shared<Pending<T>>();
    auto future = pending->promise->get_future();
    OwnerWait wait(owner, [pending] { return pending->interrupt(); });
    foundation::msg_svc::exchange::ExchangeApi::instance()->submit(
        std::move(message), owner, kNoOption,
        {[pending, fill = std::move(fill)](const ReplyPtr& reply) {
             pending->settle([&](const auto& promise) { fill(promise, reply); });
         },
         [pending](const boost::exception_ptr& failure) {
             pending->settle([&](const auto& promise) { promise->set_exception(failure); });
         }});
    wait.await(future, [&] { return pending->isSettled(); });
    if (pending->isInterrupted()) {
        throw WaitInterrupted(owner);
    }
    return future.get();
}

template <class Future, class IsSettled>
void OwnerWait::await(Future& future, const IsSettled& isSettled) {
    // The answer comes sooner than a sleeping thread wakes. Polling the future itself would fight
    // with the answering thread for its mutex.
    thread_local foundation::msg_svc::threadutil::AdaptiveSpin spin;
    if (spin.until(isSettled)) {
        return;
    }
    if (deadline_ == Clock::time_point::max()) {
        future.wait();
        return;
    }
    while (!future.is_ready()) {
        const Clock::duration left = deadline_ - Clock::now();
        if (left <= Clock::duration::zero()) {
            endAtDeadline();
            return;
        }
        future.wait_for(boost::chrono::nanoseconds(
            std::chrono::duration_cast<std::chrono::nanoseconds>(left).count()));
    }
}

}  // namespace kxutil::workspace
