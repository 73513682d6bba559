/// What only shows with several processes: `kxhost` as a program, and processes that end.

#include <filesystem>
#include <string>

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

class Host : public testing::Test {
protected:
    Interpreter lua{Where::InKxhost};
    const std::string name = lua.distributor().getExchangeName();
};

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
        ChildProcess host(command, {}, ChildProcess::Errors::InOutput);
        EXPECT_THAT(host.readAll(), HasSubstr(text));
        EXPECT_EQ(host.wait(), status) << command.back();
    }
}

TEST_F(Host, AnnouncesItsShutdownAndLeavesNoSocket) {
    Latch announced;
    const auto subscription =
        createRemoteEventMgr(name, BlessedQvmID, boost::none)
            ->subscribe<kxutil::eventmgr::QVMShutdownEvent>([&] { announced.countDown(); });
    lua.startRunning("while true do end");

    lua.host().signal(SIGINT);
    EXPECT_EQ(lua.host().wait(), 0);
    announced.wait();
    EXPECT_FALSE(std::filesystem::exists(privateExchanges.socketOf(name)));
}

TEST_F(Host, ExitsEvenIfACommandCannotBeInterrupted) {
    Command stuck = lua.start("print('reading') io.read()");
    ASSERT_TRUE(stuck.out->awaitText(u"reading"));
    lua.stop();
    EXPECT_TRUE(eventually([&] { return stuck.done.has_exception(); }));
}

TEST_F(Host, ItsDeathEndsEveryRequest) {
    Command running = lua.startRunning("while true do end");
    Command queued = lua.start("x = 1");
    lua.host().kill();
    for (Command* command : {&running, &queued}) {
        EXPECT_EQ(errorOf(command->done).getExecutionStatus(),
                  kxutil::cmddistributor::EXECUTION_INTERNAL_ERROR);
    }
}

TEST_F(Host, AnswersACallerWhoGetsTheIdsWrong) {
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
        Command urgent =
            lua.start("print(refMetrics())", {RunOptions::DequeueMode::DEQUEUE_AT_PPE, {}});
        await(urgent.done);
        EXPECT_EQ(urgent.out->utf8(), "1\n");
        Command behind = lua.start("print('served')");
        if (isKilled) {
            caller.kill();
        } else {
            caller.closeInput();
            EXPECT_EQ(caller.wait(), 0);
        }
        await(behind.done);
        EXPECT_EQ(behind.out->utf8(), "served\n");
        EXPECT_TRUE(eventually([&] { return lua.evaluate("print(refMetrics())") == "0\n"; }));
    }
}

TEST(Exit, ProcessEndsWhileItsOwnContextIsBusy) {
    ChildProcess caller({CALLER_PROGRAM});
    caller.readLine();
    caller.closeInput();
    EXPECT_EQ(caller.wait(), 0);
}

}  // namespace
