/*
 * Publishes small events through event managers and checks which handlers get them, in what order,
 * and what happens when subscriptions end. Managers are made afresh for each use and are tied
 * together by their id alone, so subscriptions and latched events outlast a single handle. The
 * tests look at the results right after publish or subscribe, and so rely on delivery being
 * finished by then.
 */
#include "foundation/msg_svc/eventmgr/EventMgr.hpp"

#include <atomic>
#include <future>
#include <thread>

#include <gmock/gmock.h>

#include "foundation/msg_svc/exchange/ExchangeApi.hpp"
#include "platform/eventmgr/Events.hpp"
#include "support/LogCapture.hpp"
#include "support/Waiting.hpp"

namespace family {
namespace {

using support::Latch;
using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using Values = std::vector<int>;

// The handler keeps a reference, so the list has to outlive the subscription. Taking a Status
// makes it fit the classes below Status as well.
auto into(Values& values) {
    return [&values](const Status& status) { values.push_back(status.value); };
}

/// It holds no handle to its manager, so each use makes a new one.
class LocalEvents : public testing::Test {
protected:
    // Each test object gets a new id, so it does not see events that an earlier test left latched.
    static EmID newID() {
        static std::uint64_t last = 0;
        return EmID(++last);
    }

    boost::shared_ptr<EventMgr> manager() const { return createLocalEventMgr(id_); }

    template <class Event>
    void publish(const Event& event) const {
        manager()->publish(boost::make_shared<Event>(event));
    }

    const EmID id_ = newID();
};

TEST_F(LocalEvents, ReachSubscribersOfTheirIdByClassBaseOrUserTag) {
    const std::string ownName =
        foundation::msg_svc::exchange::ExchangeApi::instance()->getExchangeName();
    Values idle;
    Values tagged;
    Values viaOwnExchange;
    Values elsewhere;
    // Holds the connections, since a subscription ends with its connection.
    const std::array connections{
        manager()->subscribe<Idle>(into(idle)),
        manager()->subscribe<Status>({u"Busy", u"a", u"b"}, into(tagged)),
        createRemoteEventMgr(ownName, id_, newID())->subscribe<Status>(into(viaOwnExchange)),
        createLocalEventMgr(newID())->subscribe<Status>(into(elsewhere)),
    };
    publish(Idle(1));
    publish(Busy(2));
    // A Prompt is also an Idle, so it reaches the first subscriber. It matches two tags of the
    // second one but is delivered there once.
    publish(Prompt(3, {u"a", u"b"}));
    EXPECT_THAT(idle, ElementsAre(1, 3));
    EXPECT_THAT(tagged, ElementsAre(2, 3));
    EXPECT_THAT(viaOwnExchange, ElementsAre(1, 2, 3));
    EXPECT_THAT(elsewhere, IsEmpty());
}

TEST_F(LocalEvents, LateSubscriberGetsTheLastLatchingEventOfEachTag) {
    publish(Prompt(1, {u"group"}));
    publish(Prompt(2));
    publish(Idle(3));
    publish(Busy(4));
    // The list is filled while subscribe runs, and the connection ends when the lambda returns.
    const auto latched = [&](std::vector<std::u16string> tags) {
        Values values;
        const auto connection = manager()->subscribe<Status>(std::move(tags), into(values));
        return values;
    };
    // The last event for "group" is 1, for "Prompt" 2 and for "Idle" 3. They arrive in the order
    // of publication, not in the order of the tags asked for.
    EXPECT_THAT(latched({u"Idle", u"Prompt", u"group"}), ElementsAre(1, 2, 3));
    EXPECT_THAT(latched({u"Prompt"}), ElementsAre(2));
    // Busy has no latching tag, and "Status" does not latch either, although all four events carry
    // it.
    EXPECT_THAT(latched({u"Busy", u"Status"}), IsEmpty());
}

TEST_F(LocalEvents, NewerEventWaitsBehindTheLatchedOne) {
    publish(Idle(1));
    Values values;
    const auto connection = manager()->subscribe<Idle>([&](const Idle& idle) {
        if (idle.value == 1) {
            // The join shows that publish returns while the handler is still busy with the latched
            // event. Event 2 has to be queued: delivered at once, it would come before 1.
            std::thread([&] { publish(Idle(2)); }).join();
        }
        values.push_back(idle.value);
    });
    EXPECT_THAT(values, ElementsAre(1, 2));
}

TEST_F(LocalEvents, WatchCountsSubscriptionsToTheClassAndThoseAboveIt) {
    const auto watch = manager()->watchSubscriptions<Idle>();
    // Asks for a class below Idle, so a plain Idle would not reach it and it does not count.
    const auto below = manager()->subscribe<Prompt>([] {});
    EXPECT_FALSE(watch->hasSubscriptions());
    auto own = manager()->subscribe<Idle>([] {});
    const auto above = manager()->subscribe<BaseEvent>([] {});
    EXPECT_EQ(watch->getSubscriptionCount(), 2U);
    own.reset();
    EXPECT_EQ(watch->getSubscriptionCount(), 1U);
}

TEST_F(LocalEvents, HandlersExceptionIsLoggedWithItsOriginAndStopsNoOther) {
    const support::LogCapture log("foundation::msg_svc");
    Values values;
    const std::array connections{
        manager()->subscribe<Busy>([] { throw std::runtime_error("out of luck"); }),
        manager()->subscribe<Idle>({u"Busy"}, [] { ADD_FAILURE() << "that is no Idle"; }),
        manager()->subscribe<Busy>(into(values)),
    };
    publish(Busy(1));
    EXPECT_THAT(values, ElementsAre(1));
    EXPECT_THAT(log.texts(),
                ElementsAre(AllOf(HasSubstr("out of luck"), HasSubstr("eventmgr_tests")),
                            HasSubstr("bad_cast")));
}

TEST_F(LocalEvents, HandlerMayEndItsOwnSubscriptionAndALaterOne) {
    Values values;
    ScopedConnection own;
    ScopedConnection later;
    // The handler ends its own subscription and still reads its captured state afterwards, so the
    // closure has to live until the call returns. The later subscription ends before its turn and
    // does not even get the first event.
    own.assign(manager()->subscribe<Busy>([&, state = std::make_shared<int>(7)] {
        own.assign(nullptr);
        later.assign(nullptr);
        values.push_back(*state);
    }));
    later.assign(manager()->subscribe<Busy>(into(values)));
    publish(Busy(1));
    publish(Busy(2));
    EXPECT_THAT(values, ElementsAre(7));
}

TEST_F(LocalEvents, EndingASubscriptionWaitsForItsRunningHandler) {
    Latch entered;
    std::atomic<bool> returned = false;
    std::atomic<bool> stillCalled = true;
    // The first event keeps the handler running on the publisher's thread while the main thread
    // ends the subscription. Each further Busy(2) shows whether the handler is still reached,
    // since a call sets stillCalled again.
    auto connection = manager()->subscribe<Busy>([&](const Busy& busy) {
        stillCalled = true;
        if (busy.value == 1) {
            entered.countDown();
            // It goes on until its subscription takes no more events.
            EXPECT_TRUE(support::eventually([&] {
                stillCalled = false;
                publish(Busy(2));
                return !stillCalled;
            }));
            returned = true;
        }
    });
    const std::jthread publisher([&] { publish(Busy(1)); });
    entered.wait();
    // Must stop new calls first and then wait for the running one. Without the wait, returned
    // could still be false in the next line.
    connection.reset();
    EXPECT_TRUE(returned);
}

}  // namespace
}  // namespace family
