/// Stopping a request: cancels, time limits, shutdown and the debugger.

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gmock/gmock.h>

#include "kxutil/cmddistributor/DebugLoopEvent.hpp"
#include "kxutil/core/FutureExceptions.hpp"
#include "kxutil/debugger/Debugger.hpp"
#include "kxutil/workspace/WorkspaceHolder.hpp"
#include "support/Interpreter.hpp"
#include "support/MapWorkspace.hpp"

namespace {

using namespace cmddistributor;
using namespace std::chrono_literals;
using namespace support;
using DunMarrow::lxe::GlobalBreakpoint;
using DunMarrow::lxe::LineBreakpoint;
using foundation::korvandata::Array;
using kxutil::cmddistributor::EXECUTION_INTERRUPTED;
using testing::HasSubstr;
using CancelStatus = CmdDistributor::CancelStatus;
using Mode = RunOptions::DequeueMode;

class Cancel : public Scenario {};
KXUTIL_RUN_BOTH_WAYS(Cancel);

TEST_P(Cancel, DiscardsAQueuedRequestAndLeavesARunningOneAlone) {
    Command running = lua.startRunning("while not finished do end");
    Command queued = lua.start("ran = true");

    EXPECT_EQ(await(lua.distributor().cancel(queued.id, false)), CancelStatus::Cancelled);
    EXPECT_THROW(await(queued.done), AlreadyCancelledException);
    EXPECT_EQ(await(lua.distributor().cancel(running.id, false)), CancelStatus::NotCancelled);

    lua.start("finished = true", {Mode::DEQUEUE_AT_PPE, {}});
    await(running.done);
    EXPECT_EQ(lua.evaluate("print(ran)"), "nil\n");
}

// A host gathers the answers of requests that follow each other closely, but does not keep one back
// while the next request runs, however long that takes.
TEST_P(Cancel, AnswerOfAQueuedRequestLeavesWhileTheNextOneRuns) {
    Command first = lua.startRunning("while not released do end");
    Command second = lua.start("x = 2");
    Command endless = lua.start("print('running') while true do end");
    lua.start("released = true", {Mode::DEQUEUE_AT_PPE, {}});

    await(first.done);
    await(second.done);
    ASSERT_TRUE(endless.out->awaitText(u"running\n"));
    EXPECT_EQ(lua.interrupt(endless), CancelStatus::Interrupted);
    EXPECT_EQ(lua.evaluate("print(x)"), "2\n");
}

TEST_P(Cancel, InterruptsAnEndlessLoopWhereverItHides) {
    lua.evaluate("function spin() print('spinning') while true do end end");
    for (const std::string code : {
             "spin()",
             "pcall(spin) escaped = true",
             "return pcall(spin)",
             "while true do xpcall(spin, spin) end",
             "coroutine.wrap(spin)()",
             "while true do coroutine.resume(coroutine.create(coroutine.wrap(spin))) end",
             "local held <close> = setmetatable({}, {__close = spin}) spin()",
             "print('spinning') local function again() return again() end again()",
             "table.sort({1, 2}, spin)",
         }) {
        Command command = lua.start(code);
        ASSERT_TRUE(command.out->awaitText(u"spinning")) << code;
        EXPECT_EQ(lua.interrupt(command), CancelStatus::Interrupted) << code;
        EXPECT_EQ(errorOf(command.done).getExecutionStatus(), EXECUTION_INTERRUPTED) << code;
        EXPECT_EQ(command.err->utf8(), "");
    }
    EXPECT_EQ(lua.evaluate("print(escaped)"), "nil\n");
}

TEST_P(Cancel, NeverOvertakesItsRequest) {
    for (int round = 0; round < 200; ++round) {
        const CancelStatus status = lua.interrupt(lua.start("while true do end"));
        ASSERT_THAT(status, testing::AnyOf(CancelStatus::Cancelled, CancelStatus::Interrupted));
    }
}

TEST_P(Cancel, StopsEndlessOutputToASlowSink) {
    struct SlowSink : RecordingSink {
        void setDirty(bool) override { std::this_thread::sleep_for(1ms); }
    };
    Command command = lua.start("local line = ('x'):rep(4000) while true do print(line) end", {},
                                nullptr, {.out = boost::make_shared<SlowSink>()});
    ASSERT_TRUE(eventually([&] { return command.out->flushes() > 200; }));
    EXPECT_EQ(lua.interrupt(command), CancelStatus::Interrupted);
}

TEST_P(Cancel, MaximumRunTimeInterruptsItsOwnRequestOnly) {
    RunOptions limited;
    limited.setMaxRunTime(50ms);
    const auto begin = std::chrono::steady_clock::now();
    Command endless = lua.start("while true do end", limited);
    lua.start("x = 1", {Mode::DEQUEUE_AT_PPE, {}});
    const RuntimeException error = errorOf(endless.done);
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 50ms);
    EXPECT_EQ(error.getExecutionStatus(), EXECUTION_INTERRUPTED);
    EXPECT_THAT(error.what(), HasSubstr("maximum run time"));

    lua.start("x = 2", limited);
    lua.evaluate("local start = os.clock() while os.clock() - start < 0.1 do end");
}

TEST_P(Cancel, ShutdownLeavesNobodyWaiting) {
    Command running = lua.startRunning("while true do end");
    Command queued = lua.start("x = 1");
    lua.stop();
    Command late = lua.start("x = 2");
    for (Command* command : {&running, &queued, &late}) {
        ASSERT_TRUE(eventually([&] { return command->done.is_ready(); }));
        EXPECT_TRUE(command->done.has_exception());
    }
}

/// This process owns a workspace, which holds up the host's read or write of `slow` until the case
/// ends, as an owner that is stopped in a debugger would.
class SlowOwner : public testing::Test {
protected:
    struct Workspace : MapWorkspace {
        Array getVariable(const char* name) const override {
            holdUp(name);
            return MapWorkspace::getVariable(name);
        }
        void setVariables(std::vector<const char*> names, std::vector<Array> values) override {
            holdUp(names.at(0));
            MapWorkspace::setVariables(std::move(names), std::move(values));
        }
        void holdUp(std::string_view name) const {
            if (name == "slow") {
                reached.countDown();
                released.wait();
            }
        }
        mutable Latch reached;
        Latch released;
    };

    Interpreter lua{Where::InKxhost};
};

// Even though the error that ends the wait is one that the debugger would stop at.
TEST_F(SlowOwner, CancelOrMaximumRunTimeEndsTheWaitAndTheHostServesOn) {
    using Clock = std::chrono::steady_clock;
    constexpr auto kMaxRunTime = 300ms;
    await(lua.distributor().getDebugger()->setBreakpoint(GlobalBreakpoint{}));
    std::atomic<int> stops = 0;
    for (const std::string code : {"local value = slow", "slow = 2"}) {
        for (const bool isCancelled : {true, false}) {
            SCOPED_TRACE(code + (isCancelled ? ", cancelled" : ", out of time"));
            const auto owner = boost::make_shared<Workspace>();
            owner->set("x", 1);
            RunOptions options;
            options.eventCallbacks[u"cmddistributor::DebugLoopEvent"] = [&](const auto&) {
                ++stops;
            };
            if (!isCancelled) {
                options.setMaxRunTime(kMaxRunTime);
            }
            Clock::time_point interruptedAt = Clock::now() + kMaxRunTime;
            Command command = lua.start(code, options, owner);
            owner->reached.wait();
            if (isCancelled) {
                interruptedAt = Clock::now();
                EXPECT_EQ(lua.interrupt(command), CancelStatus::Interrupted);
            }

            const RuntimeException error = errorOf(command.done);
            const Clock::time_point end = Clock::now();
            EXPECT_LT(end - interruptedAt, 1s);
            EXPECT_EQ(error.getExecutionStatus(), EXECUTION_INTERRUPTED);
            EXPECT_THAT(error.what(), HasSubstr(isCancelled ? "cancelled" : "maximum run time"));
            EXPECT_EQ(stops, 0);

            EXPECT_EQ(lua.evaluate("print(x)", owner), "1\n");
            EXPECT_LT(Clock::now() - end, 1s);
            owner->released.countDown();
            kxutil::workspace::WorkspaceHolder::workspaceDeleted(owner);
        }
    }
}

class Debugging : public Scenario {
protected:
    /// Options with which a request's stays at the debug prompt are counted.
    RunOptions watched() const {
        RunOptions options;
        options.eventCallbacks[u"cmddistributor::DebugLoopEvent"] = [loops =
                                                                         loops](const auto& event) {
            const auto state = static_cast<const DebugLoopEvent&>(event).getLoopState();
            ++(state == DebugLoopEvent::ENTERED ? loops->entered : loops->exited);
        };
        return options;
    }

    bool stopsForTime(int number) const {
        return eventually([&] { return loops->entered == number; });
    }

    std::string atPrompt(const std::string& code) const {
        Command command = lua.start(code, {Mode::DEQUEUE_AT_DEBUG_PROMPT, {}});
        await(command.done);
        return command.out->utf8();
    }

    struct Loops {
        std::atomic<int> entered = 0;
        std::atomic<int> exited = 0;
    };
    const std::shared_ptr<Loops> loops = std::make_shared<Loops>();
    const std::shared_ptr<kxutil::debugger::Debugger> debugger = lua.distributor().getDebugger();
};
KXUTIL_RUN_BOTH_WAYS(Debugging);

TEST_P(Debugging, LineBreakpointShowsAndChangesLocals) {
    lua.evaluate(R"lua(load([[local factor = 2
                              function scale(value)
                                  return value * factor
                              end]], "@model.lua")())lua");
    await(debugger->setBreakpoint(LineBreakpoint{"model.lua", 3}));

    Command command =
        lua.start("io.write('go ') print(scale(1), coroutine.wrap(scale)(2))", watched());
    Command afterwards = lua.start("print(scale)", {Mode::DEQUEUE_AT_NON_DEBUG_PROMPT, {}});
    ASSERT_TRUE(stopsForTime(1));
    EXPECT_EQ(command.out->utf8(), "go ");
    EXPECT_EQ(lua.evaluate("print(value, factor)"), "1\t2\n");
    atPrompt("value = 10 debug.resume()");

    ASSERT_TRUE(stopsForTime(2));
    EXPECT_FALSE(afterwards.done.is_ready());
    atPrompt("factor = 100 debug.resume()");
    await(command.done);
    EXPECT_EQ(command.out->utf8(), "go 20\t200\n");
    EXPECT_EQ(loops->exited, 2);
    await(afterwards.done);

    await(debugger->clearBreakpoint(LineBreakpoint{"model.lua", 3}));
    EXPECT_EQ(lua.evaluate("print(scale(1), value)"), "100\tnil\n");
}

TEST_P(Debugging, BreaksOnAnErrorThatNothingCatches) {
    await(debugger->setBreakpoint(GlobalBreakpoint{}));
    lua.evaluate("pcall(error, 'caught')");

    Command command = lua.start("local culprit = 13 error('boom')", watched());
    ASSERT_TRUE(stopsForTime(1));
    EXPECT_THROW(atPrompt("error('does not stop again')"), RuntimeException);
    EXPECT_EQ(atPrompt("print(culprit) debug.resume()"), "13\n");
    EXPECT_THAT(errorOf(command.done).what(), HasSubstr("boom"));

    await(debugger->clearAllBreakpoints());
    errorOf(lua.start("error('runs through')").done);
}

TEST_P(Debugging, BreakInStopsABusyCommandWhichCanThenBeCancelled) {
    Command command =
        lua.startRunning("local turns = 0 while true do turns = turns + 1 end", watched());
    for (int time = 1; time <= 2; ++time) {
        debugger->breakInDebugger();
        ASSERT_TRUE(stopsForTime(time));
        EXPECT_EQ(atPrompt("print(turns)"), atPrompt("print(turns)"));
        if (time == 1) {
            atPrompt("debug.resume()");
        }
    }
    EXPECT_EQ(lua.interrupt(command), CancelStatus::Interrupted);
    EXPECT_EQ(loops->exited, 2);
}

TEST_P(Debugging, BreakpointReachesACommandThatIsRunning) {
    Command command = lua.startRunning("while not finished do\n local x = 1\n end", watched());
    await(debugger->setBreakpoint(LineBreakpoint{"command", 2}));
    ASSERT_TRUE(stopsForTime(1));
    atPrompt("finished = true\n debug.resume()");
    await(command.done);

    EXPECT_THROW(await(debugger->setBreakpoint(LineBreakpoint{"command", 0})), RuntimeException);
}

}  // namespace
