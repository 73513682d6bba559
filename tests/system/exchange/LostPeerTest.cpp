#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "foundation/core/util/Immortal.hpp"
#include "foundation/core/util/ScopeGuard.hpp"
#include "foundation/msg_svc/eventmgr/ShutdownEvent.hpp"
#include "foundation/msg_svc/exchange/LostSenders.hpp"
#include "system/exchange/PeerTest.hpp"

namespace probe {
namespace {

using foundation::core::util::scope_guard;
using testing::ElementsAre;
using testing::Key;

/// Calls `onLoss` whenever the exchange reports that `sender` is lost, until the end of the scope.
[[nodiscard]] scope_guard whenLost(const std::string& sender, std::function<void()> onLoss) {
    struct Watches {
        std::mutex mutex;
        std::map<std::string, std::function<void()>> bySender;
    };
    static foundation::core::util::Immortal<Watches> watches;
    [[maybe_unused]] static const bool observing = [] {
        observeLostSenders([](const std::string& lost) {
            const std::lock_guard lock(watches->mutex);
            if (const auto watch = watches->bySender.find(lost); watch != watches->bySender.end()) {
                watch->second();
            }
        });
        return true;
    }();
    const std::lock_guard adding(watches->mutex);
    watches->bySender[sender] = std::move(onLoss);
    return scope_guard([sender] {
        const std::lock_guard lock(watches->mutex);
        watches->bySender.erase(sender);
    });
}

/// The peer sends a burst of `Linger`s on every road, those for the service through `desk_`, and
/// ends at once. Each of the three reports of its loss notes how the lingers stood then: the
/// failure of the submit that asked for the burst, the notice to observers of lost senders and the
/// `ShutdownEvent` of a remote manager.
class LostPeer : public PeerTest {
protected:
    using Lingering = std::pair<std::int64_t, std::int64_t>;  // begun since the start, running
    using Reports = std::map<std::string, Lingering>;

    LostPeer() { exchange_->registerActor(kService, desk_); }
    ~LostPeer() override { exchange_->unregisterActor(kService); }

    void burst(std::int64_t milliseconds) {
        exchange_->submit(boost::make_shared<Probe>(Action::Burst, Cargo{milliseconds}), ordered_,
                          0,
                          {{}, [this](const boost::exception_ptr&) { report("failed submit"); }});
    }

    /// Once there have been `count` of them.
    Reports reportsWhen(std::size_t count) {
        std::unique_lock lock(mutex_);
        EXPECT_TRUE(
            reported_.wait_for(lock, support::kDeadline, [&] { return reports_.size() >= count; }));
        return reports_;
    }

    const boost::shared_ptr<ExchangeApi> exchange_ = ExchangeApi::instance();
    const boost::shared_ptr<Desk> desk_ = boost::make_shared<Desk>();

private:
    void report(const std::string& how) {
        const Lingers now = lingers();
        const std::lock_guard lock(mutex_);
        reports_.emplace(how, Lingering(now.begun - begunEarlier_, now.begun - now.ended));
        reported_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable reported_;
    Reports reports_;
    const std::int64_t begunEarlier_ = lingers().begun;
    const scope_guard watch_ = whenLost(name_, [this] { report("lost sender"); });
    const boost::shared_ptr<EventMgr> manager_ = createRemoteEventMgr(name_, kManager, EmID(9));
    const std::unique_ptr<Connection> onShutdown_ =
        manager_->subscribe<ShutdownEvent>([this] { report("shutdown"); });
};

TEST_F(LostPeer, IsReportedOnlyAfterAllThatItSentWasDelivered) {
    burst(25);
    const Lingering allEnded(3 * kBurstSize, 0);
    EXPECT_EQ(reportsWhen(3), (Reports{
                                  {"failed submit", allEnded},
                                  {"lost sender", allEnded},
                                  {"shutdown", allEnded},
                              }));
}

TEST_F(LostPeer, StuckDeliveryHoldsBackTheNoticeToObserversButNoFailure) {
    const auto stuck = std::make_shared<support::Latch>();
    desk_->before = [stuck] { stuck->wait(); };
    burst(0);
    EXPECT_THAT(reportsWhen(2), ElementsAre(Key("failed submit"), Key("shutdown")));
    stuck->countDown();
    EXPECT_EQ(reportsWhen(3).at("lost sender"), Lingering(3 * kBurstSize, 0));
}

}  // namespace
}  // namespace probe
