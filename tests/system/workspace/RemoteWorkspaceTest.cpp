/*
 * Tests workspaces shared between two processes, with this one first as the server and later as
 * the owner. `Peer` runs the other process, and `ask` sends it an errand and waits for the
 * outcome. In the first group a proxy stands for the peer's workspace, and the tests change values
 * behind it, break the transfer, interrupt it or end the owner. In the last group this process
 * lends its own workspace and the peers read it. `Customs` sits in the array serialization of this
 * process to count or refuse large values.
 */
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>
#include <gmock/gmock.h>

#include "foundation/msg_svc/exchange/ExchangeApi.hpp"
#include "korvandata/SerializationService.hpp"
#include "kxutil/workspace/Interruption.hpp"
#include "kxutil/workspace/WorkspaceMessages.hpp"
#include "support/ChildProcess.hpp"
#include "support/MapWorkspace.hpp"
#include "support/PrivateExchanges.hpp"
#include "support/Waiting.hpp"
#include "system/workspace/Errand.hpp"

namespace kxutil::workspace {
namespace {

using namespace foundation::msg_svc::exchange;
using namespace korvandata::boost_serialization;
using foundation::korvandata::Array;
using foundation::korvandata::IVariableInfo;
using peer::Errand;
using peer::HolderPtr;
using support::eventually;
using testing::HasSubstr;
using testing::ThrowsMessage;
using testing::UnorderedElementsAre;

/// A second process. Unless it was killed, it has to exit cleanly with whatever it still holds.
class Peer {
public:
    // Returns after the peer's first line, which it prints once its exchange is started, so
    // errands can be sent from then on.
    explicit Peer(std::string name = support::privateExchanges.newName())
        : name_(std::move(name)), process_({PEER_PROGRAM, name_}) {
        process_.readLine();
    }
    ~Peer() {
        process_.closeInput();
        // A peer that was killed reports 128 + 9 = 137. Any other status but 0 is a failure, so
        // each test also checks the exit of its peers.
        EXPECT_THAT(process_.wait(), testing::AnyOf(0, 128 + SIGKILL));
    }

    const std::string& name() const { return name_; }
    void kill() { process_.kill(); }
    std::string readLine() { return process_.readLine(); }

    /// Ends its input, and returns what it says until it has exited, which it must do cleanly.
    std::string leave() {
        // The input is closed first, since the output that `readAll` waits for ends with the
        // process.
        process_.closeInput();
        std::string said = process_.readAll();
        EXPECT_EQ(process_.wait(), 0);
        return said;
    }

    // Goes to the unordered queue, so an errand can be served while an earlier message is still
    // held up in the workspace. `Errand::Release` depends on this.
    ReplyPtr send(const MessagePtr& message) const {
        return support::await(ExchangeApi::instance()->submitWithReply(
            message, Address(name_, Address::SpecializedQueues::unordered()), 0));
    }

private:
    std::string name_;
    support::ChildProcess process_;
};

template <class... Arguments>
peer::Outcome ask(const Peer& peer, Errand::Verb verb, Arguments... arguments) {
    // The cast throws if the reply is not an `Outcome`. The result is a copy and outlives the
    // reply.
    return dynamic_cast<const peer::Outcome&>(
        *peer.send(boost::make_shared<Errand>(verb, std::move(arguments)...)));
}

Array large(double element) {
    // 100,000 doubles make 800,000 bytes, and the tests below expect a value of this size to be
    // sent again just when it has changed.
    return std::vector<double>(100'000, element);
}

/// Counts the large arrays that enter this process, and can make one of them unreadable.
class Customs : public KORVANDataArraySerializationService {
public:
    // Fetched while the service in force is still the ordinary one, so it serves both for the real
    // work and for putting things back afterwards.
    const ServicePtr standard = getKORVANDataArraySerializationService();
    std::atomic<int> arrivals = 0;
    std::atomic<bool> refuseNext = false;

    void save(const Array& array, std::ostream& out) override { standard->save(array, out); }
    Array load(std::istream& in) override {
        Array array = standard->load(in);
        // Large arrays are recognized by their number of elements. The check comes after the array
        // was read, so a refusal acts like a failed decoding, and a refused array is not counted.
        // `exchange` clears the flag, so one request refuses one array.
        if (array.size() == large(0).size()) {
            if (refuseNext.exchange(false)) {
                throw std::runtime_error("refused");
            }
            ++arrivals;
        }
        return array;
    }
};

/// This process is the server, and `proxy` stands for the workspace of `owner`, where x = 1.
class BorrowedWorkspace : public testing::Test {
protected:
    // The order counts: the service is replaced before arrays come in, and x is stored before the
    // first loan, because the proxy learns the variable names from the holder it receives.
    BorrowedWorkspace() {
        setKORVANDataArraySerializationService(customs);
        put("x", 1.0);
        id = borrow()->getWorkspaceId();
        proxy = borrow()->getClientWorkspace();
    }
    ~BorrowedWorkspace() override { setKORVANDataArraySerializationService(customs->standard); }

    /// What the arrival of a request does.
    HolderPtr borrow() const {
        boost::optional<HolderPtr> received = ask(owner, Errand::Lend).holder;
        return WorkspaceHolder::postSerialize(received);
    }
    void put(const char* name, Array value) const { ask(owner, Errand::Put, name, value); }
    Array peek(const char* name) const { return ask(owner, Errand::Peek, name).value; }

    const std::shared_ptr<Customs> customs = std::make_shared<Customs>();
    Peer owner;
    // The id is kept separately so that tests can look the holder up, or send messages past the
    // proxy, whatever becomes of the proxy.
    IDType id;
    WorkspaceHolder::WorkspacePtr proxy;
};

TEST_F(BorrowedWorkspace, IsReadSetAndCleared) {
    EXPECT_THAT(proxy->getVariableNames(), UnorderedElementsAre("x"));
    EXPECT_EQ(proxy->getVariable("x"), Array(1.0));
    EXPECT_EQ(proxy->getVariable("nothing"), Array());
    // A null name is treated as a variable that does not exist: reading gives an empty array, and
    // clearing below does nothing.
    EXPECT_EQ(proxy->getVariable(nullptr), Array());

    proxy->setVariables({"y", "z"}, {2.0, "text"});
    EXPECT_EQ(peek("z"), Array("text"));
    proxy->clearVariable("x");
    proxy->clearVariable(nullptr);
    EXPECT_EQ(peek("x"), Array());
    EXPECT_THAT(proxy->getVariableNames(), UnorderedElementsAre("y", "z"));

    // The proxy wrote 2.0 to y and "text" to z. Since z is now changed at the owner, the read
    // below must give 3.0 and not the text that passed through the proxy.
    put("z", 3.0);
    std::vector<const char*> names{"x", "y", "z"};
    const auto info = proxy->getVariables(names);
    EXPECT_EQ(info.getStatus(0), IVariableInfo::NOT_A_VARIABLE);
    EXPECT_EQ(info.getStatus(1), IVariableInfo::VARIABLE_WITH_VALUE);
    EXPECT_EQ(info.getValue(1), Array(2.0));
    EXPECT_EQ(info.getValue(2), Array(3.0));
}

TEST_F(BorrowedWorkspace, LearnsOfNewVariablesWithTheNextRequest) {
    put("late", 2.0);
    // The proxy does not know this name yet, so the call has no effect at the owner and the value
    // survives. After the next loan the same proxy knows it, and the same call clears it.
    proxy->clearVariable("late");
    EXPECT_EQ(peek("late"), Array(2.0));

    EXPECT_EQ(borrow()->getClientWorkspace(), proxy);
    proxy->clearVariable("late");
    EXPECT_EQ(peek("late"), Array());
}

// Over three requests x and y are read six times, yet there is one arrival: x comes in once, and
// y, which was set from here, need not come back. After the change of x the count is 2.
TEST_F(BorrowedWorkspace, ALargeValueTravelsOnceForEachChange) {
    put("x", large(1));
    proxy->setVariables({"y"}, {large(2)});
    for (int request = 0; request < 3; ++request) {
        borrow();
        EXPECT_EQ(proxy->getVariable("x"), large(1));
        EXPECT_EQ(proxy->getVariable("y"), large(2));
    }
    EXPECT_EQ(customs->arrivals, 1);

    put("x", large(3));
    EXPECT_EQ(proxy->getVariable("x"), large(3));
    EXPECT_EQ(customs->arrivals, 2);
}

TEST_F(BorrowedWorkspace, AValueLostOnTheWayIsSentAgain) {
    EXPECT_EQ(proxy->getVariable("x"), Array(1.0));
    put("x", large(2));
    // The owner has sent the new value and may take it as delivered, while this side failed to
    // read it. The next get must therefore fetch it in full and not settle for "unchanged" with
    // the old 1.0.
    customs->refuseNext = true;
    EXPECT_THROW(proxy->getVariable("x"), ExchangeError);
    EXPECT_EQ(proxy->getVariable("x"), large(2));
}

TEST_F(BorrowedWorkspace, UnchangedWithoutAValueIsAnError) {
    proxy->getVariable("nothing");
    // The reply goes to this test and not to the proxy, so the owner believes that the server has
    // x. Its next answer is "unchanged", which the proxy must report as an error because it has no
    // value. The get after that must bring the value.
    owner.send(boost::make_shared<OneVariableGetMessage>("x", id));  // past the proxy
    EXPECT_THAT([&] { proxy->getVariable("x"); },
                ThrowsMessage<std::runtime_error>(HasSubstr("'x' has not changed")));
    EXPECT_EQ(proxy->getVariable("x"), Array(1.0));
}

TEST_F(BorrowedWorkspace, AFailedChangeIsReportedAndNotCached) {
    const auto isRefused = ThrowsMessage<ExchangeError>(HasSubstr("a constant never changes"));
    put(peer::kConstant, 3.0);
    proxy->getVariable(peer::kConstant);

    // The refused name comes first, so y must not be stored either. The list of names and the old
    // value 3.0 below show that nothing of the failed calls stayed in the proxy or at the owner.
    EXPECT_THAT([&] { proxy->setVariables({peer::kConstant, "y"}, {4.0, 5.0}); }, isRefused);
    EXPECT_THAT([&] { proxy->clearVariable(peer::kConstant); }, isRefused);
    // Two names with a single value are rejected as a bad argument.
    EXPECT_THROW(proxy->setVariables({"y", "z"}, {5.0}), std::invalid_argument);
    EXPECT_THAT(proxy->getVariableNames(), UnorderedElementsAre("x", peer::kConstant));
    EXPECT_EQ(proxy->getVariable(peer::kConstant), Array(3.0));
}

TEST_F(BorrowedWorkspace, ContextsThatShareItNeverSeeAnOlderValue) {
    std::atomic<int> written = 1;
    std::vector<std::jthread> readers;
    for (int reader = 0; reader < 3; ++reader) {
        readers.emplace_back([&](const std::stop_token& stop) {
            while (!stop.stop_requested()) {
                // `written` is read before the get and raised after the put has been answered.
                // Whatever number is seen here, the owner already had it, so a smaller result can
                // come only from a stale cache. If it reads 50, then 50 or 51 is right and 49 is
                // not.
                const int before = written;
                ASSERT_GE(proxy->getVariable("x").as<int>(), before);
            }
        });
    }
    for (int value = 2; value < 200; ++value) {
        put("x", value);
        written = value;
    }
}

// The deletion concerns the loan and not the data: use through the proxy fails, while the owner
// itself still finds x = 1. The kinds of exception differ by operation, and the test pins each of
// them.
TEST_F(BorrowedWorkspace, AfterItsDeletionEveryUseFails) {
    ask(owner, Errand::Delete);
    std::vector<const char*> names{"x"};
    EXPECT_THROW(proxy->getVariable("x"), std::bad_cast);
    EXPECT_THROW(proxy->getVariables(names), std::runtime_error);
    EXPECT_THROW(proxy->setVariables(names, {2.0}), ExchangeError);
    EXPECT_THROW(proxy->clearVariable("x"), ExchangeError);
    EXPECT_EQ(peek("x"), Array(1.0));
}

TEST_F(BorrowedWorkspace, AHolderThatArrivesAfterTheDeletionIsNotKept) {
    // Taken out of the reply but not yet received through `postSerialize`, like a request that is
    // overtaken by the news of the deletion.
    boost::optional<HolderPtr> late = ask(owner, Errand::Lend).holder;
    const auto isGone = [&] { return !WorkspaceHolder::getWorkspaceHolder(id); };
    ask(owner, Errand::Delete);
    ASSERT_TRUE(eventually(isGone));

    // The late request still gets a proxy to work with, but the id must not remain registered,
    // since no second deletion would come to remove it.
    EXPECT_NE(WorkspaceHolder::postSerialize(late)->getClientWorkspace(), nullptr);
    EXPECT_TRUE(eventually(isGone));
}

TEST_F(BorrowedWorkspace, TheOwnersDeathFailsTheReadAndFreesTheProxy) {
    // Reading this variable kills the owner in the middle of the request, so the wait must end
    // with an error. The next call finds it already dead.
    EXPECT_THROW(proxy->getVariable(peer::kFatal), ExchangeError);
    EXPECT_THROW(proxy->setVariables({"x"}, {2.0}), ExchangeError);

    // The test gives up its own pointer first. The proxy can expire only if the registry has also
    // let go of it on the owner's death.
    const boost::weak_ptr observed = std::exchange(proxy, nullptr);
    EXPECT_TRUE(eventually([&] { return observed.expired(); }));
}

/// The owner is held up in its workspace while this thread waits for it, until an interruption in
/// force here ends the wait: pulled while the owner is held up or before the wait, or its deadline.
TEST_F(BorrowedWorkspace, AnInterruptionEndsTheWaitAndTheLateAnswerIsDropped) {
    using namespace std::chrono_literals;
    using Clock = Interruption::Clock;
    enum class When { WhileHeldUp, Before, AtDeadline };
    const std::pair<When, const char*> whens[] = {
        {When::WhileHeldUp, "while the owner is held up"},
        {When::Before, "before the wait"},
        {When::AtDeadline, "at the deadline"},
    };
    const struct {
        const char* operation;
        std::function<void()> wait;
    } operations[] = {
        {"get", [&] { proxy->getVariable(peer::kSlow); }},
        {"set", [&] { proxy->setVariables({peer::kSlow}, {2.0}); }},
    };
    for (const auto& [operation, wait] : operations) {
        for (const auto& [when, whenText] : whens) {
            SCOPED_TRACE(std::string(operation) + " interrupted " + whenText);
            Interruption interruption;
            const Clock::time_point deadline = Clock::now() + 200ms;
            // `time_point::max()` stands for no deadline, so in the other two cases just the call
            // to `interrupt` can end the wait.
            const Interruption::InForce waits(
                interruption, when == When::AtDeadline ? deadline : Clock::time_point::max());
            std::optional<Clock::time_point> interruptedAt;
            std::jthread interrupter;
            if (when == When::WhileHeldUp) {
                interrupter = std::jthread([&] {
                    // The line proves that the owner is inside its workspace, so the interruption
                    // meets a wait that is really under way.
                    EXPECT_EQ(owner.readLine(), "serving slow");
                    interruptedAt = Clock::now();
                    interruption.interrupt();
                });
            } else if (when == When::Before) {
                interruptedAt = Clock::now();
                interruption.interrupt();
            }

            EXPECT_THAT(wait, ThrowsMessage<std::runtime_error>(HasSubstr("interrupted")));
            const Clock::time_point end = Clock::now();
            // Assigning an empty thread joins the old one. After that `interruptedAt` can be read
            // without a race, and the variables that the thread refers to may go out of scope.
            interrupter = {};
            if (when == When::AtDeadline) {
                EXPECT_EQ(owner.readLine(), "serving slow");
                EXPECT_GE(end, deadline);
            }
            // Measured from the interruption, or from the deadline if there was none. With the
            // deadline at 200 ms, the wait has to end between 200 ms and 1,200 ms after the start.
            EXPECT_LT(end - interruptedAt.value_or(deadline), 1s);
            EXPECT_TRUE(interruption.hasEndedAWait());
        }
    }

    // The owner makes the change late, and may take the proxy to have its value, as a get past the
    // proxy makes it do. The proxy assumes nothing of what the owner thinks it has.
    ask(owner, Errand::Release);
    // The interrupted set was not withdrawn at the owner, so its 2.0 appears there once the gate
    // is open.
    ASSERT_TRUE(eventually([&] { return peek(peer::kSlow) == Array(2.0); }));
    owner.send(boost::make_shared<OneVariableGetMessage>(peer::kSlow, id));
    Interruption unused;
    const Interruption::InForce waits(unused, Interruption::Clock::time_point::max());
    EXPECT_EQ(proxy->getVariable(peer::kSlow), Array(2.0));
    EXPECT_EQ(proxy->getVariable("x"), Array(1.0));
    // A fresh interruption that is not used must not be blamed for anything: the earlier ones
    // ended with their scope.
    EXPECT_FALSE(unused.hasEndedAWait());

    // The late answers of the owner, which arrive before the news of its exit, harm nobody.
    owner.leave();
    EXPECT_THROW(proxy->getVariable("x"), ExchangeError);
}

/// The owner serves a get with the workspace that it lent, and leaves without deleting it: with
/// nothing in flight, while it still answers a get, or while a get is stuck in the workspace.
class LeavingOwner : public BorrowedWorkspace, public testing::WithParamInterface<const char*> {};
// The null parameter stands for the case with nothing in flight and needs the name "idle", as test
// names are made from the parameter.
INSTANTIATE_TEST_SUITE_P(, LeavingOwner, testing::Values(nullptr, peer::kSlow, peer::kStuck),
                         [](const auto& test) {
                             return test.param != nullptr ? test.param : "idle";
                         });

TEST_P(LeavingOwner, DestroysTheWorkspaceUnlessAGetIsStuckInIt) {
    EXPECT_EQ(proxy->getVariable("x"), Array(1.0));
    boost::future<ReplyPtr> inFlight;
    if (const char* variable = GetParam()) {
        // Sent without waiting for the answer, because the owner is to leave while it is being
        // worked on. Its "serving" line is read first, so that the get is surely in the workspace
        // by then.
        inFlight = ExchangeApi::instance()->submitWithReply(
            boost::make_shared<OneVariableGetMessage>(variable, id),
            Address(owner.name(), Address::SpecializedQueues::unordered()), 0);
        EXPECT_EQ(owner.readLine(), std::string("serving ") + variable);
    }
    // This compares pointers, which works since the parameters are the very constants. The idle
    // and the slow case must announce the destruction, and the stuck one must not.
    EXPECT_EQ(owner.leave().find("workspace destroyed") != std::string::npos,
              GetParam() != peer::kStuck);
    if (inFlight.valid()) {
        // Ready means an answer or an error. What matters is that the caller does not wait on a
        // process that has gone.
        EXPECT_EQ(inFlight.wait_for(boost::chrono::seconds(support::kDeadline.count())),
                  boost::future_status::ready);
    }
}

/// This process owns the workspace, where x = 1.
class LentWorkspace : public testing::Test {
protected:
    LentWorkspace() { workspace->set("x", 1.0); }
    // Ends the loan even after a failed test, so the servers are told to drop their proxies.
    ~LentWorkspace() override { WorkspaceHolder::workspaceDeleted(workspace); }

    Array readOn(const Peer& server) const {
        // The holder is prepared anew for the server in question before it is sent, as an owner
        // does for each request.
        holder->setExchangeNames(server.name(), ExchangeApi::instance()->getExchangeName());
        holder->preSerialize();
        return ask(server, Errand::Read, "x", Array(), holder).value;
    }

    const boost::shared_ptr<support::MapWorkspace> workspace =
        boost::make_shared<support::MapWorkspace>();
    const HolderPtr holder = boost::make_shared<WorkspaceHolder>(workspace);
};

TEST_F(LentWorkspace, AServerRestartedUnderItsNameGetsTheCurrentValue) {
    const std::string name = support::privateExchanges.newName();
    std::optional<Peer> server(name);
    holder->getVariable("x");
    EXPECT_EQ(readOn(*server), Array(1.0));
    // A copy of the holder as it was prepared for the first process, when x was 1.0. It plays a
    // request that was made ready before the restart and arrives after it.
    const auto preparedEarlier = boost::make_shared<WorkspaceHolder>(*holder);
    workspace->set("x", 2.0);
    EXPECT_EQ(readOn(*server), Array(2.0));

    server->kill();
    // Destroys the killed peer, whose status 137 is accepted, before it starts another under the
    // same name. The new process has received no values, so it must be given 2.0 in full and not
    // be told that x is unchanged.
    server.emplace(name);
    EXPECT_EQ(ask(*server, Errand::Read, "x", Array(), preparedEarlier).value, Array(2.0));
}

TEST_F(LentWorkspace, ChangesAndTheDeletionReachEveryServer) {
    const std::array<Peer, 2> servers;
    // Both servers read in both rounds, so in the second each already knows 1.0 and has to notice
    // the change to 2.0.
    for (const double value : {1.0, 2.0}) {
        workspace->set("x", value);
        for (const Peer& server : servers) {
            EXPECT_EQ(readOn(server), Array(value));
        }
    }
    // Keeps the id that was sent, so the servers can still be asked about it after the deletion.
    const auto asSent = boost::make_shared<WorkspaceHolder>(*holder);
    const auto holds = [&](const Peer& server) {
        return ask(server, Errand::Holds, "", Array(), asSent).value.as<bool>();
    };
    EXPECT_TRUE(holds(servers[0]) && holds(servers[1]));

    WorkspaceHolder::workspaceDeleted(workspace);
    // Polled, because `workspaceDeleted` is not taken to wait until the servers have acted on the
    // news.
    EXPECT_TRUE(eventually([&] { return !holds(servers[0]) && !holds(servers[1]); }));
}

}  // namespace
}  // namespace kxutil::workspace
