/*
 * Checks how events travel between this process and a peer through a remote event manager: their
 * order, what a flush guarantees, how a slow handler holds a publisher back, and what still
 * arrives when a process ends. Typically a test subscribes, has the peer publish by sending it a
 * probe, and flushes before it looks at what the handlers recorded. The recorded vectors have no
 * lock, so that flush, or a latch set by a later event, must come before the comparison. Other
 * latches stall a handler on purpose, to let events pile up.
 */
#include <atomic>
#include <numeric>
#include <vector>

#include "foundation/msg_svc/eventmgr/ShutdownEvent.hpp"
#include "support/LogCapture.hpp"
#include "system/exchange/PeerTest.hpp"
#include "transport/Socket.hpp"

namespace probe {
namespace {

using foundation::msg_svc::transport::Socket;
using support::await;
using support::Latch;
using testing::ElementsAre;
using Numbers = std::vector<std::int64_t>;

/// Far more than the sockets and the backlog between two processes hold.
const Cargo kFlood{1000, std::string(100'000, 'x')};

/// How many bytes a connection holds before its writer must wait, which the system can cap.
std::size_t socketCapacity() {
    const std::string path =
        support::privateExchanges.socketOf(support::privateExchanges.newName());
    const Socket listener = Socket::listen(path);
    const Socket writer = Socket::connect(path);
    // Kept open though nothing is ever read from it, so that the connection can fill up.
    const Socket reader = listener.accept().value();
    const std::string chunk(64 << 10, 'x');
    for (std::size_t held = 0;;) {
        std::string_view head;
        std::string_view body = chunk;
        // Shortens `body` to what was not taken. If 10 KiB of a 64 KiB chunk are left over, 54 KiB
        // are added to `held`; a chunk left whole means that the connection is full.
        EXPECT_TRUE(writer.trySend(head, body));
        if (body.size() == chunk.size()) {
            return held;
        }
        held += chunk.size() - body.size();
    }
}

class RemoteEvents : public PeerTest {
protected:
    // The handler keeps a reference, so `numbers` has to outlive the returned connection. Tests
    // declare the vector first for that reason, and must keep the connection for as long as they
    // want events.
    [[nodiscard]] std::unique_ptr<Connection> recordTicks(Numbers& numbers) const {
        return manager_->subscribe<Tick>(
            [&numbers](const Tick& tick) { numbers.push_back(tick.cargo.number); });
    }

    /// How far the peer's stream got before it stood still for many round trips.
    std::int64_t waitUntilHeldBack() const {
        std::int64_t streamed = 0;
        int sameInARow = 0;
        EXPECT_TRUE(support::eventually([&] {
            const std::int64_t before = std::exchange(streamed, ask(Action::TellStreamed).number);
            // Zero or a changed count starts the row afresh. Counts of 120, 130, 130 give a row of
            // 1 at the last, and 50 are needed.
            sameInARow = streamed > 0 && streamed == before ? sameInARow + 1 : 0;
            return sameInARow == 50;
        }));
        return streamed;
    }

    // Stands for the peer's `kManager`, but reports 9 as its own id here.
    const boost::shared_ptr<EventMgr> manager_ = createRemoteEventMgr(name_, kManager, EmID(9));
};

TEST_F(RemoteEvents, ArriveInOrderAndBeforeFlushReturns) {
    Numbers ticks;
    const auto connection = recordTicks(ticks);
    ask(Action::Stream, {5000});
    // The stream ended with 4999, so this large event has to arrive as the last of 5001.
    ask(Action::Publish, {5000, largeText()});
    // The replies show that the events were published, not that the handlers have run.
    manager_->flush();

    Numbers expected(5001);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(ticks, expected);
    EXPECT_EQ(manager_->getEmID(), EmID(9));
}

TEST_F(RemoteEvents, SubscriptionCoversExactlyTheMessagesSubmittedDuringIt) {
    Numbers all;
    const auto keepsEventsComing = recordTicks(all);
    for (std::int64_t round = 0; round < 100; ++round) {
        Numbers ticks;
        // Not waited for, so it may still be under way when the subscription is made, yet -1 must
        // not show up in `ticks`.
        send(ordered_, Action::Publish, {-1});
        const auto connection = recordTicks(ticks);
        // Has to be waited for, since the connection ends with the round. Taking turns between the
        // queues shows that the rule holds for unordered messages too.
        await(send(round % 2 == 0 ? ordered_ : unordered_, Action::Publish, {round}));
        manager_->flush();
        ASSERT_THAT(ticks, ElementsAre(round));
    }
    // The connections of the rounds are gone, which leaves the one that fills `all`.
    EXPECT_EQ(ask(Action::TellSubscriptions).number, 1);
}

TEST_F(RemoteEvents, EachLateSubscriberGetsTheLastLatchingEventOnce) {
    Numbers first;
    Numbers second;
    const auto recordLevels = [&](Numbers& levels) {
        return manager_->subscribe<Level>(
            [&](const Level& level) { levels.push_back(level.value); });
    };
    // Both levels precede any subscriber, and the first one gets just the later, 2. The second
    // subscriber joins after 3 and starts with that. No reply is awaited in between, so the order
    // of sending alone has to place each subscription.
    send(ordered_, Action::SetLevel, {1});
    send(ordered_, Action::SetLevel, {2});
    const auto firstConnection = recordLevels(first);
    send(ordered_, Action::SetLevel, {3});
    const auto secondConnection = recordLevels(second);
    send(ordered_, Action::SetLevel, {4});
    manager_->flush();
    EXPECT_THAT(first, ElementsAre(2, 3, 4));
    EXPECT_THAT(second, ElementsAre(3, 4));
}

TEST_F(RemoteEvents, EventThatCannotBeWrittenOrReadIsSkippedAlone) {
    Numbers ticks;
    const auto connection = recordTicks(ticks);
    const support::LogCapture log("foundation::msg_svc");
    // Each flaw is tried from both sides, published by the peer and by this process. These four
    // events must vanish without taking along the sound one that follows.
    for (const Cargo::Flaw flaw : {Cargo::Flaw::Unwritable, Cargo::Flaw::Unreadable}) {
        ask(Action::PublishFlaw, {static_cast<std::int64_t>(flaw)});
        manager_->publish(boost::make_shared<Tick>(Cargo{0, "", flaw}));
    }
    manager_->publish(boost::make_shared<Tick>(Cargo{1}));
    manager_->flush();
    EXPECT_THAT(ticks, ElementsAre(1));
    EXPECT_THAT(log.texts(),
                testing::AllOf(testing::SizeIs(3), testing::Each(testing::HasSubstr("a flaw"))));
}

TEST_F(RemoteEvents, HandlerMaySubmitAndWaitSubscribePublishFlushAndUnsubscribe) {
    Latch sawLevel;
    ScopedConnection levels;
    ScopedConnection ticks;
    Latch subscribed;
    ticks.assign(manager_->subscribe<Tick>([&] {
        // `ticks` is assigned by the test thread and again by this handler, so the handler waits
        // until the first assignment is over.
        subscribed.wait();
        EXPECT_EQ(ask(Action::Echo, {1}).number, 1);
        levels.assign(manager_->subscribe<Level>([&] { sawLevel.countDown(); }));
        manager_->publish(boost::make_shared<Level>(1));
        manager_->flush();
        // Ends the very subscription whose handler is running.
        ticks.assign(nullptr);
    }));
    subscribed.countDown();
    ask(Action::Publish);
    sawLevel.wait();
    EXPECT_EQ(ask(Action::TellSubscriptions).number, 0);
}

TEST_F(RemoteEvents, SlowHandlerHoldsThePublisherBackButNoMessage) {
    Latch released;
    std::int64_t received = 0;
    const auto connection = manager_->subscribe<Tick>([&] {
        released.wait();
        ++received;
    });
    auto streaming = send(ordered_, Action::Stream, kFlood);
    // The flood is 1000 events of 100,000 bytes, about 100 MB. The stream must stand still before
    // 250 of them are out.
    EXPECT_LT(waitUntilHeldBack(), kFlood.number / 4);
    await(send(unordered_, Action::Publish));  // as a cancel does, which announces a discard

    released.countDown();
    await(streaming);
    manager_->flush();
    // The flood and the one event published by the unordered probe.
    EXPECT_EQ(received, kFlood.number + 1);
}

TEST_F(RemoteEvents, HeldPublisherIsReleasedWhenTheSlowProcessDiesOrExits) {
    for (const bool killed : {true, false}) {
        // A third process is the slow subscriber here. This one subscribes to nothing, so the
        // peer's subscription count can fall to zero.
        support::ChildProcess slow(
            {PEER_PROGRAM, support::privateExchanges.newName(), "stall", name_});
        ASSERT_EQ(slow.readLine(), "ready");
        auto streaming = send(ordered_, Action::Stream, kFlood);
        waitUntilHeldBack();
        EXPECT_FALSE(streaming.is_ready());
        if (killed) {
            slow.kill();
        } else {
            slow.closeInput();
            EXPECT_EQ(slow.wait(), 0);
        }
        await(streaming);
        // Polled, as the peer may notice the loss a little later than the stream goes on.
        EXPECT_TRUE(
            support::eventually([&] { return ask(Action::TellSubscriptions).number == 0; }));
    }
}

TEST_F(RemoteEvents, LostPeerFailsPendingMessagesThenDeliversItsLastEventsAndShutdown) {
    Latch killed;
    Latch shutDown;
    Numbers ticks;
    std::atomic<int> failures = 0;
    // Stalls the handling of events until the peer is dead, so the three `Tick`s and the shutdown
    // are handled after the loss.
    const auto slow = manager_->subscribe<Tick>([&] { killed.wait(); });
    const auto recorded = recordTicks(ticks);
    const auto onShutdown = manager_->subscribe<ShutdownEvent>([&] {
        // The peer publishes no shutdown in this test; the loss itself brings the event, and all
        // 200 failure callbacks must have run by then.
        EXPECT_EQ(failures, 200);
        shutDown.countDown();
    });
    for (int i = 0; i < 200; ++i) {
        ExchangeApi::instance()->submit(boost::make_shared<Probe>(Action::Hold), ordered_, 0,
                                        {{}, [&](const boost::exception_ptr&) { ++failures; }});
    }
    ask(Action::Stream, {3});
    peer_.reset();
    killed.countDown();
    shutDown.wait();
    EXPECT_THAT(ticks, ElementsAre(0, 1, 2));
    // Must return even though there is no peer left.
    manager_->flush();
}

TEST_F(RemoteEvents, ExitingPeerSendsItsBacklogFirst) {
    Latch exiting;
    Latch shutDown;
    std::int64_t received = 0;
    const auto slow = manager_->subscribe<Tick>([&] {
        exiting.wait();
        ++received;
    });
    const auto onShutdown = manager_->subscribe<ShutdownEvent>([&] { shutDown.countDown(); });
    // More than a socket holds, and less than the publisher may leave behind it
    const auto count = static_cast<std::int64_t>(socketCapacity() / kFlood.text.size() + 4);
    ask(Action::Stream, {count, kFlood.text});
    auto pending = send(ordered_, Action::Hold);
    peer_->closeInput();
    // The held message fails once the peer goes away. The handler is released only after that, so
    // the backlog has to survive the exit.
    failureOf(std::move(pending));
    exiting.countDown();
    shutDown.wait();
    EXPECT_EQ(received, count);
}

TEST_F(RemoteEvents, PublishedShutdownDoesNotOvertakeEarlierReplies) {
    constexpr int kHeld = 500;
    std::atomic<int> replies = 0;
    Latch shutDown;
    const auto onShutdown = manager_->subscribe<ShutdownEvent>([&] {
        // The peer hands over 500 replies and then publishes the shutdown, so each reply callback
        // has to have run before this handler.
        EXPECT_EQ(replies, kHeld);
        shutDown.countDown();
    });
    for (int i = 0; i < kHeld; ++i) {
        ExchangeApi::instance()->submit(boost::make_shared<Probe>(Action::Hold), ordered_, 0,
                                        {[&](const ReplyPtr&) { ++replies; }, {}});
    }
    ask(Action::AnswerAndShutDown);
    shutDown.wait();
}

TEST_F(RemoteEvents, SubscriptionsTakeEffectWheneverThePeerIsNextReached) {
    // There is no peer when the subscriptions are made, so they have to be remembered until one
    // starts.
    killPeer();
    Numbers ticks;
    std::atomic<int> shutdowns = 0;
    const auto recorded = recordTicks(ticks);
    const auto onShutdown = manager_->subscribe<ShutdownEvent>([&] { ++shutdowns; });
    for (int life = 0; life < 2; ++life) {
        startPeer();
        ask(Action::Publish, {life});
        manager_->flush();
        // The first life has seen no shutdown, not even for the peer killed before the
        // subscription; the second has seen one, from the end of the first.
        EXPECT_EQ(shutdowns, life);
        killPeer();
    }
    EXPECT_THAT(ticks, ElementsAre(0, 1));
}

}  // namespace
}  // namespace probe
