/// What only shows with several processes: `kxhost` as a program, and processes that end.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

#include <gmock/gmock.h>

#include "kxutil/events/EventMgr.hpp"
#include "kxutil/events/QVMShutdownEvent.hpp"
#include "kxutil/requests/EvalCmdRequest.hpp"
#include "support/Interpreter.hpp"
#include "support/PrivateExchanges.hpp"

namespace {

using namespace cmddistributor;
using namespace kxutil::contextmgr;
using namespace support;
using kxutil::eventmgr::createRemoteEventMgr;
using testing::HasSubstr;

// Each test starts a kxhost of its own through `lua`. The order of the members matters: `name` is
// read from the distributor of `lua`, so `lua` has to be declared first.
class Host : public testing::Test {
protected:
    Interpreter lua{Where::InKxhost};
    const std::string name = lua.distributor().getExchangeName();
};

// The rows tell three endings apart: 0 after help, 2 for an option without its value, 1 when the
// start itself fails. The last row passes the name that the fixture's host already holds, so a
// second host must refuse it and mention it.
TEST_F(Host, ExplainsItselfAndWhyItCannotStart) {
    const struct {
        std::vector<std::string> command;
        int status;
        std::string text;
    } cases[] = {
        {{KXHOST_PROGRAM, "--help"}, 0, "Usage: kxhost --exchange NAME"},
        {{KXHOST_PROGRAM, "--exchange"}, 2, "Usage: kxhost --exchange NAME"},
        {{KXHOST_PROGRAM, "--exchange", "../x"}, 1, "kxhost: "},
        {{KXHOST_PROGRAM, "--exchange", name}, 1, name},
    };
    for (const auto& [command, status, text] : cases) {
        // The messages of a failed start are wanted in the same text as the usage, so the error
        // stream is joined to the output that `readAll` collects.
        ChildProcess host(command, {}, ChildProcess::Errors::InOutput);
        EXPECT_THAT(host.readAll(), HasSubstr(text));
        EXPECT_EQ(host.wait(), status) << command.back();
    }
}

// The subscription exists before the signal is sent, since an event announced earlier would be
// missed. The latch is awaited after the exit because the event arrives on its own path and may be
// handled later than the process ends.
TEST_F(Host, AnnouncesItsShutdownAndLeavesNoSocket) {
    Latch announced;
    const auto subscription =
        createRemoteEventMgr(name, BlessedQvmID, boost::none)
            ->subscribe<kxutil::eventmgr::QVMShutdownEvent>([&] { announced.countDown(); });
    // An endless command keeps the interpreter busy, so the shutdown has to end a running command
    // too.
    lua.startRunning("while true do end");

    lua.host().signal(SIGINT);
    // Status 0 shows an orderly exit. A process that simply died of SIGINT would not give it.
    EXPECT_EQ(lua.host().wait(), 0);
    announced.wait();
    EXPECT_FALSE(std::filesystem::exists(privateExchanges.socketOf(name)));
}

TEST_F(Host, ExitsEvenIfACommandCannotBeInterrupted) {
    Command stuck = lua.start("print('reading') io.read()");
    // Once this text is here, the command has got as far as its blocking read, or is about to
    // enter it, so `stop` meets a command that does not return by itself.
    ASSERT_TRUE(stuck.out->awaitText(u"reading"));
    lua.stop();
    EXPECT_TRUE(eventually([&] { return stuck.done.has_exception(); }));
}

// One request is already executing and the other waits behind it. Neither can be answered by the
// killed host, so both futures must end with the same error status instead of staying open.
TEST_F(Host, ItsDeathEndsEveryRequest) {
    Command running = lua.startRunning("while true do end");
    Command queued = lua.start("x = 1");
    lua.host().kill();
    for (Command* command : {&running, &queued}) {
        EXPECT_EQ(errorOf(command->done).getExecutionStatus(),
                  kxutil::cmddistributor::EXECUTION_INTERNAL_ERROR);
    }
}

TEST_F(Host, ItsSuccessorRunsNothingWhoseFutureIsBroken) {
    lua.evaluate("x = 1");
    lua.host().kill();
    // Right after the kill a request may still fail with a RuntimeException, which counts as "not
    // yet". The loop ends once a request is given up with a broken promise, the state that the
    // rest of the test starts from.
    ASSERT_TRUE(eventually([&] {
        try {
            lua.evaluate("x = 2");
        } catch (const RuntimeException&) {
        } catch (const boost::broken_promise&) {
            return true;
        }
        return false;
    }));
    ChildProcess successor({KXHOST_PROGRAM, "--exchange", name});
    // The successor's first line is awaited so that it is up under the old name before the next
    // request is made.
    successor.readLine();

    // The old distributor must not reach the successor by way of the shared name. A fresh
    // connection then prints `ran`: "nil" proves that the assignment was not executed, although
    // its caller saw just a broken promise.
    EXPECT_THROW(lua.evaluate("ran = true"), boost::broken_promise);
    const auto sink = recordingSink();
    await(connectTo(name)->enqueue(boost::make_shared<EvalCmdRequest>(
        true, DEFAULT_STREAM, sink, sink, u"print(ran)", "test")));
    EXPECT_EQ(sink->utf8(), "nil\n");
}

// The sink blocks its delivery thread at the first flush while the command prints without end.
// What is tested is that the host stops producing, can still be cancelled, and that the backlog
// stays bounded.
TEST_F(Host, EndlessOutputToAStalledSinkFillsNeitherProcess) {
    struct StalledSink : RecordingSink {
        void setDirty(bool) override {
            reached.countDown();
            released.wait();
        }
        Latch reached;
        Latch released;
    };
    const auto sink = boost::make_shared<StalledSink>();
    Command command = lua.start("local line = ('x'):rep(4000) while true do print(line) end", {},
                                nullptr, {.out = sink});
    sink->reached.wait();

    // The host must come to a halt. All that it wrote until then is held in one of the processes.
    const std::filesystem::path process = "/proc/" + std::to_string(lua.host().pid());
    std::string before;
    // Two samples taken 200 ms apart must be equal, which means that the host used no processor
    // time and did not grow in between. The first pass compares with an empty string, so at least
    // two samples are taken.
    const bool isHeldBack = eventually([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::string usage;  // includes its processor time and resident size
        std::getline(std::ifstream(process / "stat"), usage);
        return std::exchange(before, usage) == usage;
    });
    // The cancellation is requested while the sink still stalls, and its answer is awaited after
    // the release.
    const auto answer = lua.distributor().cancel(command.id, true);
    sink->released.countDown();

    EXPECT_TRUE(isHeldBack);
    EXPECT_EQ(await(answer), CmdDistributor::CancelStatus::Interrupted);
    // The bound is 16 * 1,048,576 = 16,777,216 units, or about 4,193 lines of 4,000 characters and
    // a line end.
    EXPECT_LT(sink->text().size(), 16 << 20);
}

TEST_F(Host, AnswersACallerWhoGetsTheIdsWrong) {
    // Makes a new distributor with the given ids and returns what `print(1)` wrote. The calls
    // below vary the ids: the right ones give "1\n", context 5 and instance 9 give errors that
    // name the wrong id.
    const auto evaluate = [&](QcrID context, boost::optional<QvmID> instance,
                              boost::optional<QvmID> eventsOf) {
        const auto distributor = CmdDistributor::create(
            context, name, instance, createRemoteEventMgr(name, eventsOf, boost::none));
        const auto sink = recordingSink();
        await(distributor->enqueue(boost::make_shared<EvalCmdRequest>(true, DEFAULT_STREAM, sink,
                                                                      sink, u"print(1)", "test")));
        return sink->utf8();
    };
    EXPECT_EQ(evaluate(BlessedQcrID, boost::none, BlessedQvmID), "1\n");
    EXPECT_THAT([&] { evaluate(QcrID(5), boost::none, boost::none); },
                testing::ThrowsMessage<RuntimeException>(HasSubstr("no runtime context 5")));
    EXPECT_THAT([&] { evaluate(BlessedQcrID, QvmID(9), QvmID(9)); },
                testing::ThrowsMessage<RuntimeException>(HasSubstr("execution instance 9")));
}

TEST_F(Host, GoesOnWhenACallerIsKilledOrJustLeaves) {
    for (const bool isKilled : {true, false}) {
        ChildProcess caller({CALLER_PROGRAM, name});
        caller.readLine();
        // This command runs ahead of the normal queue while the caller is still there, and so it
        // sees the one reference that the caller accounts for.
        Command urgent =
            lua.start("print(refMetrics())", {RunOptions::DequeueMode::DEQUEUE_AT_PPE, {}});
        await(urgent.done);
        EXPECT_EQ(urgent.out->utf8(), "1\n");
        // Queued before the caller goes, so it shows that the queue moves on after a kill as well
        // as after a normal exit.
        Command behind = lua.start("print('served')");
        if (isKilled) {
            caller.kill();
        } else {
            caller.closeInput();
            EXPECT_EQ(caller.wait(), 0);
        }
        await(behind.done);
        EXPECT_EQ(behind.out->utf8(), "served\n");
        // The count has to fall from 1 to 0 in both cases. It is polled because the host may learn
        // of the caller's end later than this test does.
        EXPECT_TRUE(eventually([&] { return lua.evaluate("print(refMetrics())") == "0\n"; }));
    }
}

// Without an exchange name the caller uses a context in its own process. Its exit must neither
// hang nor fail on the work that is still going on there.
TEST(Exit, ProcessEndsWhileItsOwnContextIsBusy) {
    ChildProcess caller({CALLER_PROGRAM});
    caller.readLine();
    caller.closeInput();
    EXPECT_EQ(caller.wait(), 0);
}

}  // namespace
