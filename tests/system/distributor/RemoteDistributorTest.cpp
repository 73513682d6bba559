/*
 * Runs a CmdDistributor against a host process that acts out the command text it receives. A
 * request ends in two halves, a reply and a last event, which may come in either order; several
 * tests hold one half back to see what a future, a cancel or a continuation does meanwhile. The
 * fixture starts the host, connects a distributor and gathers output in a shared sink.
 */
#include <string>
#include <utility>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/msg_svc/exchange/ExchangeApi.hpp"
#include "kxutil/cmddistributor/CmdDistributor.hpp"
#include "kxutil/cmddistributor/IIPCancelMessage.hpp"
#include "kxutil/events/EventMgr.hpp"
#include "kxutil/io/ActiveCmdWinSinkProxy.hpp"
#include "kxutil/requests/EvalCmdRequest.hpp"
#include "kxutil/requests/IIP.hpp"
#include "support/ChildProcess.hpp"
#include "support/MapWorkspace.hpp"
#include "support/PrivateExchanges.hpp"
#include "support/RecordingSink.hpp"
#include "support/Waiting.hpp"

namespace cmddistributor {
namespace {

using CancelStatus = CmdDistributor::CancelStatus;
using foundation::msg_svc::exchange::IDType;
using support::await;
using support::Latch;

// The host prints 1000 lines of one emoji and a newline. In UTF-16 the emoji is a surrogate pair,
// so a line is 2 + 1 = 3 units and the total 3000.
constexpr std::size_t kUnitsPrinted = 3000;

class RemoteDistributor : public testing::Test {
protected:
    struct Sent {
        IDType id;
        boost::future<void> future;
    };

    // Waits for the host's "ready" line. The members are initialised before this body, so the
    // distributor already exists by then, but no request is sent earlier.
    RemoteDistributor() { host.readLine(); }

    boost::shared_ptr<CmdDistributor> connect() const {
        return CmdDistributor::create(
            kxutil::contextmgr::BlessedQcrID, hostName, boost::none,
            kxutil::eventmgr::createRemoteEventMgr(hostName, boost::none, boost::none));
    }

    static auto request(const std::u16string& command, const RunOptions::SinkPtr& into) {
        return boost::make_shared<EvalCmdRequest>(false, DEFAULT_STREAM, into, into, command,
                                                  "test");
    }

    // The id is made here and handed to `enqueue`, so that a test can later name the request in
    // `cancel` or `addContinuation`.
    Sent send(const std::u16string& command, RunOptions options = {}) {
        const IDType id;
        return {id, distributor->enqueue(request(command, sink), std::move(options), id)};
    }

    /// Returns once all that the host has sent so far has been handled here.
    void catchUp() { await(send(u"finish").future); }

    // The host and the distributor are initialised from this name, so it has to stay ahead of
    // them.
    const std::string hostName = support::privateExchanges.newName();
    support::ChildProcess host{{SCRIPTED_HOST, hostName}};
    const boost::shared_ptr<support::RecordingSink> sink = support::recordingSink();
    boost::shared_ptr<CmdDistributor> distributor = connect();
};

TEST_F(RemoteDistributor, FutureWaitsForOutputThatFollowsTheReply) {
    const auto printing = request(u"reply, then print", sink);
    await(distributor->enqueue(printing));
    EXPECT_EQ(sink->text().size(), kUnitsPrinted);
    EXPECT_EQ(printing->getIIP()->getEventMgrBypass(), nullptr);
}

// Both requests carry null sinks, so their output goes to the window installed here. Either may
// finish first, hence the check waits for both futures: 2 * 3000 units.
TEST_F(RemoteDistributor, RequestsWithoutSinksShareOneCommandWindow) {
    const kxutil::io::ScopedCmdWinSink window(kxutil::io::OUTPUT, sink);
    const auto other = connect();
    auto first = distributor->enqueue(request(u"reply, then print", nullptr));
    auto second = other->enqueue(request(u"reply, then print", nullptr));
    await(first);
    await(second);
    EXPECT_EQ(sink->text().size(), 2 * kUnitsPrinted);
}

TEST_F(RemoteDistributor, WorkspaceIsOpenedToTheHost) {
    const auto workspace = boost::make_shared<support::MapWorkspace>();
    workspace->set("answer", 42.0);
    await(distributor->enqueue(
        boost::make_shared<EvalCmdRequest>(false, DEFAULT_STREAM, workspace, sink, sink,
                                           u"list variables", CodeType::ConventionalType, "test")));
    EXPECT_EQ(sink->text(), u"answer");
}

// The host has to hold the request before the cancel arrives, since it answers NOT_FOUND for an id
// it does not hold. It keeps the request queued, so the future of `kept` is never awaited.
TEST_F(RemoteDistributor, NullAnswerToACancelSaysThatThereIsNothingToCancel) {
    const Sent kept = send(u"nothing to cancel");
    catchUp();
    EXPECT_EQ(await(distributor->cancel(kept.id, true)), CancelStatus::NothingToCancel);
}

// The half that is still missing decides where the continuation runs: after "last event only" it
// is the reply, after "reply only" the last event.
TEST_F(RemoteDistributor, ContinuationsEnqueueAndCancelOnTheReplyThreadAndOnTheEventThread) {
    for (const auto* command : {u"last event only", u"reply only"}) {
        const Sent halfDone = send(command);
        catchUp();

        Latch done;
        Sent victim;
        Sent stubborn;
        distributor->addContinuation(halfDone.id, [&] {
            victim = send(u"queued");
            EXPECT_TRUE(distributor->cancel(victim.id));

            // Said to be cancelled, it ends with a last event that this thread may be holding up.
            stubborn = send(u"runs anyway");
            // The result is dropped, because waiting for it here could block the thread that has
            // to deliver the end.
            distributor->cancel(stubborn.id, false);
            done.countDown();
        });
        // The cancel is the host's cue to finish the request. It answers CANCELLED, but the
        // request ended in the ordinary way, so the status is NotCancelled.
        EXPECT_EQ(await(distributor->cancel(halfDone.id, false)), CancelStatus::NotCancelled);
        // The continuation fills `victim` and `stubborn` on another thread and refers to locals of
        // this loop, so neither may be read, nor the turn end, before the latch opens.
        done.wait();
        EXPECT_THROW(await(victim.future), AlreadyCancelledException);
        EXPECT_NO_THROW(await(stubborn.future));
    }
}

// Four requests stand at different points when the host dies: held back, sent with no half of the
// end received, lacking only the reply, and lacking only the last event. The two that lack a reply
// fail with a RuntimeException, the other two with a broken promise.
TEST_F(RemoteDistributor, HostsDeathEndsEveryFutureWhereverItsRequestStood) {
    RunOptions heldBack;
    heldBack.setReadyToExecute(false);
    Sent parked = send(u"queued", heldBack);
    Sent queued = send(u"queued");
    Sent flushed = send(u"last event only");
    Sent replied = send(u"reply only");
    catchUp();

    host.kill();
    EXPECT_THAT([&] { await(queued.future); },
                testing::Throws<RuntimeException>(
                    testing::Property(&RuntimeException::getExecutionStatus,
                                      kxutil::cmddistributor::EXECUTION_INTERNAL_ERROR)));
    EXPECT_THROW(await(flushed.future), RuntimeException);
    EXPECT_THROW(await(replied.future), boost::broken_promise);
    EXPECT_THROW(await(parked.future), boost::broken_promise);
    EXPECT_THROW(await(send(u"finish").future), boost::broken_promise);
    // A count of 1 means that only the fixture still owns the sink, so the ended requests have let
    // go of it. Nothing announces that moment, hence the polling.
    EXPECT_TRUE(support::eventually([&] { return sink.use_count() == 1; }));
}

TEST_F(RemoteDistributor, AnswerWithoutAnOutcomeEndsTheRequestWithAnError) {
    const std::pair<const char16_t*, const char*> cases[] = {
        {u"answer: empty", "it is empty"},
        {u"answer: null", "it is a null object"},
        {u"answer: a cancel reply", "it is a cmddistributor::IIPCancelReply"},
    };
    for (const auto& [command, saying] : cases) {
        Sent sent = send(command);
        EXPECT_THAT([&] { await(sent.future); },
                    testing::ThrowsMessage<RuntimeException>(testing::HasSubstr(saying)))
            << saying;
    }
    // Shows that the same distributor still completes a request after the three bad answers.
    catchUp();
}

// Closing the input lets the host's `main` return 0, so its exchange is gone before the request is
// sent. The check of `is_ready` keeps `get` from blocking and proves that the failure was
// immediate.
TEST_F(RemoteDistributor, RequestForAHostThatIsNotThereFailsAtOnce) {
    host.closeInput();
    ASSERT_EQ(host.wait(), 0);
    Sent sent = send(u"finish");
    ASSERT_TRUE(sent.future.is_ready());
    EXPECT_THAT([&] { sent.future.get(); },
                testing::ThrowsMessage<RuntimeException>(testing::HasSubstr(hostName)));
}

TEST_F(RemoteDistributor, ContinuationMayDropTheDistributor) {
    for (const auto* command : {u"last event only", u"reply only"}) {
        // The continuation of the previous turn has reset the member, so each turn needs a new
        // connection.
        distributor = connect();
        Sent queued = send(u"queued");
        const Sent halfDone = send(command);
        catchUp();
        distributor->addContinuation(halfDone.id, [&] { distributor.reset(); });

        // Sent by hand, since a caller of `cancel` has to keep the distributor.
        foundation::msg_svc::exchange::ExchangeApi::instance()->submit(
            boost::make_shared<IIPCancelMessage>(halfDone.id, false),
            {hostName, foundation::msg_svc::exchange::Address::SpecializedQueues::unordered()}, 0);
        // This request was never cancelled; its promise breaks because the distributor that held
        // it is gone.
        EXPECT_THROW(await(queued.future), boost::broken_promise);
    }
}

// The caller's `main` returns 0 only after "more" has reached its sink, so endless output is
// already arriving when its exit begins.
TEST_F(RemoteDistributor, CallerLeavesMainWithRequestsInFlight) {
    support::ChildProcess caller({LEAVING_CALLER, hostName});
    EXPECT_EQ(caller.wait(), 0);
}

}  // namespace
}  // namespace cmddistributor
