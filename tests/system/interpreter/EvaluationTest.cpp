#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "kxutil/requests/EvalCmdRequest.hpp"
#include "kxutil/workspace/WorkspaceHolder.hpp"
#include "support/Interpreter.hpp"
#include "support/MapWorkspace.hpp"

namespace {

using namespace cmddistributor;
using namespace support;
using foundation::korvandata::Array;
using testing::ElementsAre;
using testing::HasSubstr;

class Evaluation : public Scenario {};
KXUTIL_RUN_BOTH_WAYS(Evaluation);

TEST_P(Evaluation, RunsInOrderAndEachIntoItsOwnSink) {
    lua.start("count = 0");
    std::vector<Command> commands;
    for (int i = 0; i < 300; ++i) {
        commands.push_back(lua.start("count = count + 1 io.write(count)"));
    }
    for (std::size_t i = 0; i < commands.size(); ++i) {
        await(commands[i].done);
        ASSERT_EQ(commands[i].out->utf8(), std::to_string(i + 1));
    }
}

TEST_P(Evaluation, StandardFilesLeadToTheSinks) {
    Command command = lua.start(R"(
        print(1, "two", nil)
        io.write(3, "a"):write("b")
        io.stdout:write("c")
        io.stderr:write("problem")
        io.write("\xF0\x9F") io.write("\x98\x80")
        io.output(io.tmpfile()) io.write("elsewhere") io.output(io.stdout)
        io.write("\xF0"))");
    await(command.done);
    EXPECT_EQ(command.out->utf8(), "1\ttwo\tnil\n3abc\U0001F600\uFFFD");
    EXPECT_EQ(command.err->utf8(), "problem");
    EXPECT_EQ(lua.evaluate("print('unspoilt')"), "unspoilt\n");
}

TEST_P(Evaluation, MegabytesOfOutputArriveBeforeTheFutureIsReady) {
    std::string expected;
    for (int line = 1; line <= 2000; ++line) {
        expected += std::to_string(line);
        for (int i = 0; i < 200; ++i) {
            expected += "a\u00E9\u20AC\U0001F600";
        }
        expected += '\n';
    }
    const std::string output = lua.evaluate(R"(
        local text = ("a\u{E9}\u{20AC}\u{1F600}"):rep(200)
        for line = 1, 2000 do
            if line % 100 == 1 then print(line .. text) else io.write(line, text, "\n") end
        end)");
    ASSERT_EQ(output.size(), expected.size());
    EXPECT_TRUE(output == expected);
}

TEST_P(Evaluation, ErrorCarriesItsStackAndIsPrintedOnce) {
    Command command = lua.start(
        "local function inner() error({id = 'demo:full', message = 'No room.'}) end\n"
        "io.write('before')\n"
        "inner()");
    const RuntimeException error = errorOf(command.done);
    EXPECT_EQ(error.getExecutionStatus(), kxutil::cmddistributor::EXECUTION_FAILED);
    EXPECT_EQ(error.GetID(), "demo:full");
    EXPECT_EQ(error.getFunctionName(), "inner");
    EXPECT_THAT(error.getStackFrames(), ElementsAre(StackFrame{u"command", "inner", 1},
                                                    StackFrame{u"command", "main chunk", 3}));
    EXPECT_EQ(command.out->utf8(), "before");
    EXPECT_EQ(command.err->utf8(),
              "No room.\n    in inner (command:1)\n    in main chunk (command:3)\n");

    const auto err = recordingSink();
    errorOf(lua.distributor().enqueue(boost::make_shared<EvalCmdRequest>(
        false, DEFAULT_STREAM, recordingSink(), err, u"error('internal')", "test")));
    EXPECT_EQ(err->utf8(), "");
}

TEST_P(Evaluation, ContextSurvivesEveryKindOfError) {
    const struct {
        std::string code, id, message;
    } cases[] = {
        {"error('boom')", "Lua:runtimeError", "command:1: boom"},
        {"x = = 1", "Lua:syntaxError", "unexpected symbol"},
        {"\x1bLua", "Lua:syntaxError", "binary chunk"},
        {"error()", "Lua:runtimeError", "nil"},
        {"local function f() return 1 + f() end f()", "Lua:runtimeError", "stack overflow"},
        {"error(setmetatable({}, {__tostring = error}))", "Lua:runtimeError", ""},
        {"coroutine.yield()", "Lua:runtimeError", "outside a coroutine"},
        {"debug.resume()", "Lua:runtimeError", "no command is stopped"},
    };
    for (const auto& [code, id, message] : cases) {
        const RuntimeException error = errorOf(lua.start(code).done);
        EXPECT_EQ(error.GetID(), id) << code;
        EXPECT_THAT(error.what(), HasSubstr(message)) << code;
    }
    EXPECT_EQ(lua.evaluate("print('alive')"), "alive\n");
}

TEST_P(Evaluation, PublishesTheStatesOfARequest) {
    std::mutex mutex;
    std::vector<std::u16string> seen;
    RunOptions options;
    options.eventCallbacks[u"::cmddistributor::IIPStateEvent"] = [&](const auto& event) {
        const std::lock_guard lock(mutex);
        if (!event.isKindOf(u"iipLastEvent")) {
            seen.push_back(event.getStaticTags().front());
        }
    };
    Command busy = lua.startRunning("while not finished do end", options);
    await(lua.start("finished = true", {RunOptions::DequeueMode::DEQUEUE_AT_PPE, {}}).done);
    await(busy.done);
    lua.distributor().flushEventMgr();

    const std::lock_guard lock(mutex);
    EXPECT_THAT(seen, ElementsAre(u"iipQueued", u"iipStarted", u"iipSuspended", u"iipResumed",
                                  u"iipCompleted"));
}

TEST_P(Evaluation, LastEventReachesItsCallbackBeforeTheFutureIsReady) {
    std::atomic<int> lastEvents = 0;
    RunOptions options;
    options.eventCallbacks[u"iipLastEvent"] = [&](const auto& /*event*/) { ++lastEvents; };
    await(lua.start("x = 1", options).done);
    EXPECT_EQ(lastEvents, 1);
}

TEST_P(Evaluation, VariablesLiveInTheCallersWorkspace) {
    const auto workspace = boost::make_shared<MapWorkspace>();
    workspace->set("x", 2.5);
    workspace->set("type", "hides Lua's");
    workspace->set("old", true);
    lua.evaluate("shared = 'global'");

    EXPECT_EQ(lua.evaluate(R"(
        y = {x * 2, "text"}
        old = nil
        print(type, shared, unknown)
        shared = "mine"
        print(shared)
        function _G.later() return x end)",
                           workspace),
              "hides Lua's\tglobal\tnil\nmine\n");
    EXPECT_EQ(workspace->getVariable("y"), Array::cell({5.0, "text"}));
    EXPECT_THAT(workspace->getVariableNames(), ElementsAre("shared", "type", "x", "y"));
    EXPECT_EQ(lua.evaluate("print(x, y, shared, later())"), "nil\tnil\tglobal\tnil\n");

    workspace->set("x", 7);
    EXPECT_EQ(lua.evaluate("print(x)", workspace), "7\n");
    EXPECT_THAT(errorOf(lua.start("function f() end", {}, workspace).done).what(),
                HasSubstr("cannot store a function"));
    kxutil::workspace::WorkspaceHolder::workspaceDeleted(workspace);
}

TEST_P(Evaluation, FailureOfTheWorkspaceIsTheCommandsError) {
    struct ReadOnly : MapWorkspace {
        void setVariables(std::vector<const char*>, std::vector<Array>) override {
            throw std::runtime_error("read-only");
        }
    };
    const auto workspace = boost::make_shared<ReadOnly>();
    EXPECT_THAT(errorOf(lua.start("x = 1", {}, workspace).done).what(), HasSubstr("read-only"));
    kxutil::workspace::WorkspaceHolder::workspaceDeleted(workspace);
}

}  // namespace
