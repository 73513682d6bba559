#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "soak/Soak.hpp"
#include "soak/Target.hpp"
#include "support/RecordingSink.hpp"

namespace soak {

/// One request, what is expected of it, and the checks of how it ended.
///
/// One thread fills and sends it. From then on any thread may cancel it or ask whether it has
/// ended, and one thread settles it: `awaitEnd`, then `checkRuns`.
class Ticket : public std::enable_shared_from_this<Ticket> {
public:
    enum class Outcome { Succeeded, Failed, Interrupted, Cancelled, Lost };

    explicit Ticket(std::shared_ptr<Target> destination) : target(std::move(destination)) {}
    ~Ticket();

    /// Enqueues `request`. `isRight` gets the future's value, if it has one.
    template <class Request, class Check>
    void send(const boost::shared_ptr<Request>& request, Check isRight) {
        auto enqueued = target->distributor().enqueue(request, std::exchange(options, {}), id);
        const auto future = std::make_shared<decltype(enqueued)>(std::move(enqueued));
        isReady_ = [future] { return future->is_ready(); };
        awaitValue_ = [this, future, isRight] {
            const auto limit = boost::chrono::seconds(support::kDeadline.count());
            if (future->wait_for(limit) != boost::future_status::ready) {
                throw std::runtime_error("its future never became ready");
            }
            outputAtEnd_ = sink->utf8();
            auto result = takeFuture(*future);
            if constexpr (std::is_void_v<decltype(result.get())>) {
                result.get();
                return isRight();
            } else {
                return isRight(result.get());
            }
        };
        watch();
    }

    /// Never waits for the request, so callbacks and continuations may call it.
    void cancel(bool evenIfRunning);

    bool hasEnded() const;

    /// Waits, and checks the result, the output, the continuation and the answers to the cancels.
    Outcome awaitEnd();

    /// Checks the outcome against how often the interpreter says that it ran the request.
    void checkRuns(int runs) const;

    void violation(const std::string& what) const;

    const std::shared_ptr<Target> target;
    const std::int64_t serial = ++lastSerial_;
    const foundation::msg_svc::exchange::IDType id = {};
    const boost::shared_ptr<support::RecordingSink> sink = support::recordingSink();

    std::string kind;
    cmddistributor::RunOptions options;
    std::function<void()> continuation;
    std::string expectedOutput;
    Outcome expectedOutcome = Outcome::Succeeded;

    /// Set before anything is done that could have that effect.
    std::atomic<bool> mayBeCancelled = false;
    std::atomic<bool> mayBeInterrupted = false;

    /// A task counts its runs here, since it does not pass through Lua.
    const std::shared_ptr<std::atomic<int>> taskRuns = std::make_shared<std::atomic<int>>();

private:
    using CancelStatus = cmddistributor::CmdDistributor::CancelStatus;

    template <class Future>
    Future takeFuture(Future& future) {
        const std::lock_guard lock(mutex_);
        isReady_ = [] { return true; };
        return std::move(future);
    }

    void watch();
    Outcome awaitOutcome();
    bool isExcused(Outcome outcome) const;
    void checkCancels();

    static inline std::atomic<std::int64_t> lastSerial_ = 0;

    std::function<bool()> awaitValue_;
    Outcome outcome_ = Outcome::Lost;
    std::optional<std::string> outputAtEnd_;
    std::atomic<int> continuationRuns_ = 0;
    support::Latch continued_;

    mutable std::mutex mutex_;
    std::function<bool()> isReady_;
    std::vector<boost::shared_future<CancelStatus>> cancels_;
};

}  // namespace soak
