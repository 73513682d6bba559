/*
 * Tests how a request is cancelled and how a thread waits for a request or for the answer to a
 * cancel. The fixture's endpoint plays the interpreter's side: a test sets its hooks, sends a
 * request, cancels it by id and then ends it by hand through the steps of Arrival. The answer to a
 * cancel depends on both what the endpoint replies and how the request ends. Threads share the big
 * lock of getBFL(), and latches fix the order in which they reach it. The last tests drive
 * PromiseDelegateT without a distributor.
 */
#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "DistributorFixture.hpp"
#include "cppmicroservices/BundleContext.hpp"
#include "foundation/cppmicroservices/Framework.hpp"
#include "foundation/msg_svc/threadutil/CountedMutex.hpp"
#include "kxutil/cmddistributor/RequestTracking.hpp"
#include "kxutil/cmddistributor/WaitCallback.hpp"

namespace cmddistributor::test {
namespace {

using foundation::msg_svc::threadutil::getBFL;
using testing::ElementsAre;
using testing::IsEmpty;

auto answering(IIPCancelReply::CancelStatus status) {
    return [status](const IDType& /*id*/, bool /*evenIfRunning*/) { return status; };
}

/// Returns once the thread that holds the big lock has let go of it.
void awaitBigLock() {
    // The probe's unique_lock is a temporary, so a successful try gives the lock back at once. One
    // thread can take this lock twice, so the probe tells nothing when the caller itself holds it.
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_TRUE(
        eventually([] { return std::unique_lock(*getBFL(), std::try_to_lock).owns_lock(); }));
}

using Cancel = DistributorTest;

TEST_F(Cancel, UnknownAndHeldBackRequestsAreSettledWithoutAMessage) {
    const IDType id;
    EXPECT_EQ(await(distributor->cancel(id, true)), CancelStatus::NothingToCancel);

    auto future = distributor->enqueue(request(), heldBack(), id);
    EXPECT_TRUE(distributor->cancel(id));
    EXPECT_EQ(outcomeOf(future), "cancelled");

    // The cancelled request must have left the table, or this would still send it.
    distributor->readyToExecute(id);
    EXPECT_EQ(endpoint.waiting(), 0U);
    EXPECT_THAT(endpoint.cancels(), IsEmpty());
    EXPECT_EQ(out.use_count(), 1);
}

TEST_F(Cancel, RefusalIsAnsweredAtOnceAndTheRequestGoesOn) {
    using Answer = std::optional<IIPCancelReply::CancelStatus>;
    Sent sent = send();
    const std::pair<Answer, CancelStatus> refusals[] = {
        {IIPCancelReply::NOT_FOUND, CancelStatus::NothingToCancel},
        {IIPCancelReply::NOT_CANCELLED, CancelStatus::NotCancelled},
        {std::nullopt, CancelStatus::NothingToCancel},  // a null reply
    };
    // The request stays in flight through all three rounds, since a refused cancel must leave it
    // open to another one.
    for (const auto& [answered, status] : refusals) {
        endpoint.onCancel = [reply = answered](const IDType&, bool) { return reply; };
        auto answer = distributor->cancel(sent.id(), false);
        ASSERT_TRUE(answer.is_ready());
        EXPECT_EQ(answer.get(), status);
        EXPECT_FALSE(distributor->cancel(sent.id()));
    }
    sent.finish();
    EXPECT_EQ(outcomeOf(sent.future), "value");
}

TEST_F(Cancel, AcceptedCancelWaitsForTheRequestsEndWithTheBigLockReleased) {
    // CANCELLED from the endpoint is not the final word: the way the request ends decides. A
    // discard gives Cancelled, while a normal finish or a shutdown gives NotCancelled.
    const std::pair<std::function<void(const Arrival&)>, CancelStatus> ends[] = {
        {&Arrival::replyDiscarded, CancelStatus::Cancelled},
        {&Arrival::bypassDiscarded, CancelStatus::Cancelled},
        {[](const Arrival& sent) { sent.finish(); }, CancelStatus::NotCancelled},
        {[&](const Arrival&) { shutDown(); }, CancelStatus::NotCancelled},
    };
    for (const auto& [end, expected] : ends) {
        Sent sent = send();
        Latch asked;
        endpoint.onCancel = [&](const IDType&, bool) {
            awaitBigLock();
            asked.countDown();
            return IIPCancelReply::CANCELLED;
        };
        auto canceller = inBackground([&] {
            const std::lock_guard lock(*getBFL());
            // The call blocks until end() has run on the main thread. It gives up the big lock
            // meanwhile and takes it again before it returns, so the checks below find the lock
            // held and both futures ready.
            auto answer = distributor->cancel(sent.id(), false);
            EXPECT_TRUE(getBFL()->isLocked());
            EXPECT_TRUE(sent.future.is_ready());
            EXPECT_TRUE(answer.is_ready());
            return answer.get();
        });
        // Ending the request before the endpoint was asked would test another path, in which the
        // status is already recorded.
        asked.wait();
        end(sent);
        EXPECT_EQ(canceller.get(), expected);
    }
}

TEST_F(Cancel, InterruptionIsAnsweredByTheRequestsEndAfterItsContinuations) {
    endpoint.onCancel = [](const IDType&, bool evenIfRunning) {
        EXPECT_TRUE(evenIfRunning);
        return IIPCancelReply::INTERRUPTED;
    };
    // INTERRUPTED from the endpoint does not settle the cancel. The reply does:
    // EXECUTION_INTERRUPTED answers Interrupted, and EXECUTION_FAILED answers NotCancelled.
    for (const auto& [status, expected] :
         {std::pair(EXECUTION_INTERRUPTED, CancelStatus::Interrupted),
          std::pair(EXECUTION_FAILED, CancelStatus::NotCancelled)}) {
        const Sent sent = send();
        auto answer = distributor->cancel(sent.id(), true);
        // While the first answer is pending, a second interrupting cancel throws. It sends no
        // message either, as the count of two after two rounds shows.
        EXPECT_THROW(distributor->cancel(sent.id(), true), AlreadyCancelledException);
        distributor->addContinuation(sent.id(), [&] { EXPECT_FALSE(answer.is_ready()); });

        sent.reply(status);
        EXPECT_FALSE(answer.is_ready());
        sent.publishLast();
        EXPECT_EQ(await(answer), expected);
    }
    EXPECT_EQ(endpoint.cancels().size(), 2U);
}

TEST_F(Cancel, FailureOfTheMessageReachesTheCanceller) {
    const Sent sent = send();
    endpoint.onCancel = [](const IDType&, bool) -> IIPCancelReply::CancelStatus {
        throw std::runtime_error("deaf");
    };
    EXPECT_THROW(distributor->cancel(sent.id()), std::runtime_error);
}

// A continuation runs between the request's end and its leaving the table.
TEST_F(Cancel, CancelJustAfterTheEndGetsTheRecordedStatusAtOnce) {
    endpoint.onCancel = answering(IIPCancelReply::CANCELLED);
    const Sent sent = send();
    boost::shared_future<CancelStatus> answer;
    distributor->addContinuation(sent.id(), [&] {
        // Waiting for the other thread here keeps the request in the table while that thread looks
        // it up.
        answer = inBackground([&] { return distributor->cancel(sent.id(), true); }).get();
        EXPECT_TRUE(answer.is_ready());
    });
    sent.finish(EXECUTION_INTERRUPTED);
    EXPECT_EQ(await(answer), CancelStatus::Interrupted);
    EXPECT_THAT(endpoint.cancels(), IsEmpty());
}

TEST_F(Cancel, CancelDoesNotOvertakeAHeldBackSend) {
    Latch sending;
    Latch cancelling;
    std::optional<Arrival> queued;
    // Runs inside readyToExecute(), so the send stays unfinished until the canceller waits for it.
    // The cancel hook needs the stored arrival and would throw from value() if the cancel came
    // first.
    endpoint.onArrival = [&](const Arrival& arrival) {
        sending.countDown();
        cancelling.wait();
        awaitBigLock();  // the canceller is waiting now
        EXPECT_THAT(endpoint.cancels(), IsEmpty());
        queued.emplace(arrival);
    };
    endpoint.onCancel = [&](const IDType&, bool) {
        queued.value().replyDiscarded();
        return IIPCancelReply::CANCELLED;
    };
    const IDType id;
    distributor->enqueue(request(), heldBack(), id);
    auto sender = inBackground([&] { distributor->readyToExecute(id); });
    sending.wait();

    // The lock is taken before the sender may go on, so its awaitBigLock() can only succeed once
    // cancel() has released the lock in order to wait.
    const std::lock_guard lock(*getBFL());
    cancelling.countDown();
    EXPECT_TRUE(distributor->cancel(id));
}

TEST_F(Cancel, CallbacksOfTwoRunningSendsMayCancelEachOther) {
    const IDType one;
    const IDType other;
    // Both latches count two threads. The first brings both sends into their callback before
    // either cancels, and the second keeps them there until both cancels have returned. If a
    // cancel waited for the other send to finish, neither could go on.
    Latch bothSending(2);
    Latch bothAnswered(2);
    endpoint.onCancel = answering(IIPCancelReply::NOT_CANCELLED);
    endpoint.onArrival = [&](const Arrival& arrival) {
        bothSending.countDown();
        bothSending.wait();
        distributor->cancel(arrival.id() == one ? other : one);
        bothAnswered.countDown();
        bothAnswered.wait();
    };
    distributor->enqueue(request(), heldBack(), one);
    distributor->enqueue(request(), heldBack(), other);
    auto sender = inBackground([&] { distributor->readyToExecute(one); });
    distributor->readyToExecute(other);
    sender.get();
    EXPECT_EQ(endpoint.cancels().size(), 2U);
}

TEST_F(Cancel, CallbackOfASendMayCancelARequestWhoseContinuationCancelsThatSend) {
    const IDType beingSent;
    const Sent victim = send();
    // This closes the circle: sending beingSent cancels the victim, the victim's end runs this
    // continuation, and the continuation cancels beingSent while its send is still under way.
    // Waiting for that send here would block for good.
    distributor->addContinuation(victim.id(), [&] { distributor->cancel(beingSent); });
    endpoint.onArrival = [&](const Arrival&) { EXPECT_TRUE(distributor->cancel(victim.id())); };
    endpoint.onCancel = [&](const IDType& id, bool) {
        if (id != victim.id()) {
            return IIPCancelReply::NOT_CANCELLED;
        }
        victim.replyDiscarded();
        return IIPCancelReply::CANCELLED;
    };

    distributor->enqueue(request(), heldBack(), beingSent);
    inBackground([&] { distributor->readyToExecute(beingSent); }).get();
    EXPECT_THAT(endpoint.cancels(), ElementsAre(victim.id(), beingSent));
}

TEST_F(Cancel, GroupIsCancelledInTheOrderOfItsIdsDespiteAFailure) {
    const auto inGroups = [](std::vector<std::string> names) {
        RunOptions options;
        options.setGroupNames(std::move(names));
        return options;
    };
    // Ids compare by their first number as signed and then by the second, so -1 comes before 2
    // although 9 is greater than 1 and 5. They are sent as third, first, second, which tells id
    // order from the order of sending.
    const IDType first(-1, 9);
    const IDType second(2, 1);
    const IDType third(2, 5);
    std::deque<Sent> all;
    all.push_back(send(inGroups({"a", "b", "a"}), third));
    all.push_back(send(inGroups({"a"}), first));
    all.push_back(send(inGroups({"b"})));
    all.push_back(send(inGroups({"a"}), second));
    // Already finished, so the group must no longer reach it.
    send(inGroups({"a"})).finish();
    endpoint.onCancel = [&](const IDType& id, bool) {
        // The failure for the first id must neither stop the other two nor leave cancelGroup().
        if (id == first) {
            throw std::runtime_error("deaf");
        }
        (id == third ? all[0] : all[3]).replyDiscarded();
        return IIPCancelReply::CANCELLED;
    };

    distributor->cancelGroup("nobody", false);
    distributor->cancelGroup("a", false);
    EXPECT_THAT(endpoint.cancels(), ElementsAre(first, second, third));
    EXPECT_EQ(outcomeOf(all[0].future), "cancelled");
    EXPECT_EQ(outcomeOf(all[2].future), "pending");
}

using Waiting = DistributorTest;

TEST_F(Waiting, InterpreterThreadHasItsRequestRunOnTheSpot) {
    endpoint.interpreterThread = std::this_thread::get_id();
    Sent sent = send();
    endpoint.onRunNow = [&](const IDType& id) {
        EXPECT_EQ(id, sent.id());
        sent.bypassResult();
    };
    EXPECT_NO_THROW(await(sent.future));
}

TEST_F(Waiting, InterpreterThreadIsRefusedAWaitThatCouldNeverEnd) {
    endpoint.interpreterThread = std::this_thread::get_id();
    int runNows = 0;
    // The hook counts but delivers nothing, so running the request now does not end it and the
    // wait has to be refused.
    endpoint.onRunNow = [&](const IDType&) { ++runNows; };
    endpoint.onCancel = answering(IIPCancelReply::INTERRUPTED);
    // A zero timeout begins a wait without blocking. NotReadyToExecuteException is caught here as
    // a WrongThreadException, so the text of what() tells the two apart.
    const auto refusalOf = [](auto& future) -> std::string {
        try {
            future.wait_for(boost::chrono::seconds(0));
            return "none";
        } catch (const WrongThreadException& refusal) {
            return refusal.what();
        }
    };

    auto parked = distributor->enqueue(request(), heldBack());
    EXPECT_EQ(refusalOf(parked), "cmddistributor::NotReadyToExecuteException");
    Sent sent = send();
    EXPECT_EQ(refusalOf(sent.future), "cmddistributor::WrongThreadException");
    EXPECT_EQ(runNows, 2);

    auto answer = distributor->cancel(sent.id(), true);
    EXPECT_EQ(refusalOf(answer), "cmddistributor::WrongThreadException");
    // The last event has come but the reply has not, so the future is still not ready. The wait is
    // allowed now and just times out, without another run.
    sent.publishLast();
    EXPECT_EQ(refusalOf(sent.future), "none");
    EXPECT_EQ(runNows, 2);
}

TEST_F(Waiting, WaiterGivesUpTheBigLockUntilTheRequestEndsInAnyWay) {
    const std::pair<std::function<void(const Arrival&)>, std::string> ends[] = {
        {&Arrival::bypassResult, "value"},
        {[&](const Arrival&) { shutDown(); }, "broken"},
        {[&](const Arrival&) { distributor.reset(); }, "broken"},
    };
    for (const auto& [end, expected] : ends) {
        // A round may shut the distributor down or destroy it, so each one starts with a new
        // distributor.
        distributor =
            CmdDistributor::create(freshContext(), ownExchange(), instanceOf(context), eventMgr);
        Sent sent = send();
        Latch holding;
        auto waiter = inBackground([&] {
            // Locked twice on purpose: the wait has to give up both levels, or awaitBigLock() on
            // the main thread would not get the lock.
            const std::lock_guard outer(*getBFL());
            const std::lock_guard inner(*getBFL());
            holding.countDown();
            sent.future.wait();
            return getBFL()->isLocked();
        });
        holding.wait();
        awaitBigLock();
        end(sent);
        EXPECT_TRUE(waiter.get());
        EXPECT_EQ(outcomeOf(sent.future), expected);
    }
}

TEST_F(Waiting, WaiterForACancelLeavesTheBigLockToTheContinuations) {
    endpoint.onCancel = answering(IIPCancelReply::INTERRUPTED);
    const Sent sent = send();
    auto answer = distributor->cancel(sent.id(), true);

    Latch ended;
    Latch holding;
    // The latches put the waiter's lock between the request's end and this probe. The answer is
    // given after the continuations, so a get() that kept the lock would leave this one waiting
    // for it.
    distributor->addContinuation(sent.id(), [&] {
        ended.countDown();
        holding.wait();
        awaitBigLock();
    });
    auto waiter = inBackground([&] {
        ended.wait();
        const std::lock_guard lock(*getBFL());
        holding.countDown();
        return answer.get();
    });
    sent.finish(EXECUTION_INTERRUPTED);
    EXPECT_EQ(waiter.get(), CancelStatus::Interrupted);
}

TEST_F(Waiting, ServicesAreToldOfEachWaitThatBegins) {
    struct Counter : kxutil::cmddistributor::WaitCallback {
        void onWaitStart() override { ++waits; }
        int waits = 0;
    };
    const auto counter = std::make_shared<Counter>();
    auto registration = foundation::cppmicroservices::getFramework()
                            ->GetBundleContext()
                            .RegisterService<kxutil::cmddistributor::WaitCallback>(counter);
    Sent sent = send();
    // Both waits begin on a pending future and count, although they time out at once. The later
    // await() finds the future ready and adds nothing, which leaves two.
    sent.future.wait_for(boost::chrono::seconds(0));
    sent.future.wait_for(boost::chrono::seconds(0));
    sent.finish();
    await(sent.future);
    registration.Unregister();
    EXPECT_EQ(counter->waits, 2);
}

std::unique_ptr<IIPResult> resultWith(PromiseDelegate::ExecutionStatus status) {
    return std::make_unique<IIPResult>(IDType(), status);
}

TEST(PromiseDelegate, SecondHalfDeliversAndRaisesTheSignal) {
    PromiseDelegateT<void> parked(nullptr);
    auto future = parked.getFuture();
    // False means parked, not delivered. The second outcome replaces the first, so the flush
    // delivers and returns EXECUTION_FAILED. A repeated flush returns nothing, but a further
    // outcome then throws.
    EXPECT_FALSE(parked.setValue(resultWith(EXECUTION_SUCCEEDED)));
    EXPECT_FALSE(parked.setException(boost::copy_exception(RuntimeException(EXECUTION_FAILED))));
    EXPECT_EQ(parked.waitFor(std::chrono::milliseconds(0)), std::future_status::timeout);
    EXPECT_TRUE(parked.eventsFlushed() == EXECUTION_FAILED);
    EXPECT_TRUE(parked.isPromiseDone());
    EXPECT_FALSE(parked.eventsFlushed());
    EXPECT_THROW(parked.setValue(resultWith(EXECUTION_SUCCEEDED)),
                 boost::promise_already_satisfied);
    EXPECT_EQ(outcomeOf(future), "error 2: ");

    PromiseDelegateT<void> other(nullptr);
    other.setException(boost::copy_exception(AlreadyCancelledException()));
    // Delivering an AlreadyCancelledException also throws it to the caller that flushes, yet the
    // promise is fulfilled.
    EXPECT_THROW(other.eventsFlushed(), AlreadyCancelledException);
    EXPECT_TRUE(other.isPromiseDone());
}

TEST(PromiseDelegate, AbandoningBreaksTheFutureAndDropsLateDeliveries) {
    PromiseDelegateT<void> delegate(nullptr);
    auto future = delegate.getFuture();
    delegate.setValue(resultWith(EXECUTION_SUCCEEDED));
    delegate.abandon();
    EXPECT_EQ(delegate.waitFor(std::chrono::milliseconds(0)), std::future_status::ready);
    EXPECT_FALSE(delegate.eventsFlushed());
    // Unlike after a normal delivery, a late outcome is dropped here and reported with true
    // instead of a throw. The success that was parked before abandon() is lost.
    EXPECT_TRUE(delegate.setValue(resultWith(EXECUTION_SUCCEEDED)));
    EXPECT_EQ(outcomeOf(future), "broken");
}

}  // namespace
}  // namespace cmddistributor::test
