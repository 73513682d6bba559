/// What only a caller in the context's own process can do. The rest is in system/interpreter/.

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include "foundation/msg_svc/threadutil/CountedMutex.hpp"
#include "kxutil/capabilities/Capabilities.hpp"
#include "kxutil/cmddistributor/LockBFLHelper.hpp"
#include "kxutil/core/ContextRegistry.hpp"
#include "kxutil/core/FutureExceptions.hpp"
#include "kxutil/core/RequestIdAdapter.hpp"
#include "kxutil/feval/FEvalCmdRequest.hpp"
#include "kxutil/requests/EvalCmdRequest.hpp"
#include "kxutil/requests/FcnCmdRequest.hpp"
#include "support/Arrays.hpp"
#include "support/Interpreter.hpp"

namespace {

using namespace cmddistributor;
using namespace kxutil::contextmgr;
using namespace support;
using capabilities::Capability;
using foundation::msg_svc::exchange::IDType;
using foundation::msg_svc::threadutil::qcr_mutex;
using kxutil::capabilities_api::getCurrentCapabilities;
using CancelStatus = CmdDistributor::CancelStatus;
using Mode = RunOptions::DequeueMode;

// Queues `task` for the interpreter. What it throws comes back through the returned future, so a
// test that drops the future will not notice a failure.
boost::future<void> post(const Interpreter& interpreter, boost::function<void()> task,
                         RunOptions options = {}, const IDType& id = {}) {
    return interpreter.distributor().enqueue(
        boost::make_shared<FcnCmdRequest<void>>(std::move(task), nullptr, nullptr, "test"),
        std::move(options), id);
}

// Each test gets a fresh interpreter in this process, which ends with the test.
class Context : public testing::Test {
protected:
    Interpreter lua{Where::InProcess};
};

TEST_F(Context, TaskHasItsSurroundingsBackAfterWaitingForItsOwnRequest) {
    const IDType id;
    const capabilities::CapabilityList granted{Capability::Debugging};
    RunOptions options;
    options.setCapabilities(granted);
    await(post(
        lua,
        [&] {
            // This waits for a request to the same interpreter from within one of its tasks, so
            // the nested request has to run during the wait. The checks that follow prove that its
            // ID, capabilities and lock state did not replace those of the outer task.
            EXPECT_EQ(lua.evaluate("print('now')"), "now\n");
            EXPECT_EQ(RequestIdAdapter().getRequestId(), id);
            EXPECT_EQ(getCurrentCapabilities(), granted);
            EXPECT_EQ(ContextRegistry::getQvmID(), BlessedQvmID);
            EXPECT_TRUE(qcr_mutex->isLocked());
        },
        options, id));

    // This task sets no capabilities and must see all of them, not the Debugging-only set of the
    // task before. Its out_of_range reaches the caller as a RuntimeException with the same text.
    const RuntimeException error = errorOf(post(lua, [] {
        EXPECT_EQ(getCurrentCapabilities(), ~capabilities::CapabilityList());
        throw std::out_of_range("from a task");
    }));
    EXPECT_STREQ(error.what(), "from a task");
}

TEST_F(Context, DequeueModesBendTheOrderButACancelCannotStopATask) {
    Latch running;
    Latch release;
    const IDType blocker;
    const auto block = [&] {
        running.countDown();
        release.wait();
    };
    // Occupies the interpreter so that everything posted below has to queue. Waiting for `running`
    // makes sure that the cancel meets a task that has already begun.
    post(lua, block, {}, blocker);
    running.wait();
    EXPECT_EQ(await(lua.distributor().cancel(blocker, true)), CancelStatus::NotCancelled);

    std::string order;
    const auto note = [&](char name, Mode mode) {
        return post(lua, [&order, name] { order += name; }, {mode, {}});
    };
    // Queued as x, e, b, c, d, a, but run as a to e: the PPE request overtakes all others, the
    // idle one lets them pass, and b, c and d keep their order. The debug prompt that x needs does
    // not come.
    auto never = note('x', Mode::DEQUEUE_AT_DEBUG_PROMPT);
    auto last = note('e', Mode::DEQUEUE_AT_IDLE);
    note('b', Mode::DEQUEUE_AT_PROMPT);
    note('c', Mode::DEQUEUE_AT_NON_DEBUG_PROMPT);
    note('d', Mode::DEQUEUE_AT_PAUSE);
    note('a', Mode::DEQUEUE_AT_PPE);
    release.countDown();
    // The idle request runs last, so the other letters are noted once it is done. Stopping then
    // cancels x, which makes its future throw.
    await(last);
    lua.stop();
    EXPECT_EQ(order, "abcde");
    EXPECT_THROW(await(never), AlreadyCancelledException);
}

TEST_F(Context, UrgentCommandsRunInOrderAndBetweenStatements) {
    // Both sides add to `total`, but only the loop adds to `own`, so the difference is the number
    // of urgent commands. After 2000 rounds, `total` is 2500 and 500 is printed. An urgent command
    // that cut into the middle of an addition would have its own addition overwritten, leaving
    // less. The `or 0` lets either side be the first to set the globals.
    Command busy = lua.startRunning(R"(
        own = 0 order = order or 0 total = total or 0
        while order < 500 do
            total = total + 1
            own = own + 1
        end
        print(total - own))");
    std::vector<Command> urgent;
    for (int i = 0; i < 500; ++i) {
        // Each command asserts that exactly `i` others ran before it, so one that runs out of turn
        // fails its own await() below.
        urgent.push_back(lua.start("assert((order or 0) == " + std::to_string(i) + ")\n" +
                                       "order = (order or 0) + 1\n total = (total or 0) + 1",
                                   {Mode::DEQUEUE_AT_PPE, {}}));
        // Waiting after every second command varies the load: some arrive while nothing else is
        // pending, others right behind the one before. The wait is bounded, so a stuck command
        // cannot hang this loop.
        if (i % 2 == 0) {
            urgent.back().done.wait_for(boost::chrono::seconds(kDeadline.count()));
        }
    }
    await(busy.done);
    for (Command& command : urgent) {
        await(command.done);
    }
    EXPECT_EQ(busy.out->utf8(), "running\n500\n");
}

TEST_F(Context, BusyCommandOfAnyModeGivesUpTheBigLock) {
    for (const Mode mode : {Mode::DEQUEUE_AT_PROMPT, Mode::DEQUEUE_AT_PPE}) {
        Command busy = lua.startRunning("while true do end", {mode, {}});
        for (int i = 0; i < 20; ++i) {
            // Would block for good if the endless command kept the lock. Twenty rounds show that
            // it gives the lock up again and again.
            const kxutil::cmddistributor::LockBFLHelper lock;
        }
        EXPECT_EQ(lua.interrupt(busy), CancelStatus::Interrupted);
    }
}

TEST_F(Context, EndlessCommandHoldsUpNoOtherContext) {
    Command endless = lua.startRunning("x = 'first' while true do end");
    {
        const Interpreter second(Where::InProcess, {.qcrID = QcrID(1), .qvmID = QvmID(2)});
        // `x` is a global of the first interpreter, so nil shows that the two share no globals.
        EXPECT_EQ(second.evaluate("print(x)"), "nil\n");
        // Left running on purpose: the end of this block must stop the loop, even while the first
        // interpreter is busy with the one started below.
        second.startRunning("while true do end");
        EXPECT_EQ(lua.interrupt(endless), CancelStatus::Interrupted);
        lua.startRunning("while true do end");
    }
    // Giving only one of the two IDs is refused here, whereas the pair 1 and 2 above was accepted.
    EXPECT_THROW(iqm::Context({.qvmID = QvmID(3)}), std::invalid_argument);
    EXPECT_THROW(iqm::Context({.qcrID = QcrID(3)}), std::invalid_argument);
}

TEST_F(Context, SetsNoHookUnlessOneIsNeeded) {
    // Interrupting a running loop is what may need a hook. The command after it must find the
    // resting state again.
    lua.interrupt(lua.startRunning("while true do end"));
#ifdef __SANITIZE_THREAD__
    // The two tabs enclose an empty event mask, so this hook fires by instruction count alone,
    // every 1000.
    const std::string resting = "external hook\t\t1000\n";  // lets the sanitizer deliver signals
#else
    const std::string resting = "nil\n";
#endif
    EXPECT_EQ(lua.evaluate("print(debug.gethook())"), resting);
}

TEST(ContextLife, RequestWithoutSinksWritesToTheCommandWindow) {
    const auto window = recordingSink();
    const Interpreter lua(Where::InProcess, {.outputSink = window, .errorSink = window});
    // Both sinks of the request are null, so its output and its error go to the sinks of the
    // context. Level 0 keeps Lua from putting a position before the message.
    errorOf(lua.distributor().enqueue(boost::make_shared<EvalCmdRequest>(
        true, DEFAULT_STREAM, nullptr, nullptr, u"print('out') error('err', 0)", "test")));
    // This command has a sink of its own, so "own" must not show up in the window.
    EXPECT_EQ(lua.evaluate("print('own')"), "own\n");
    EXPECT_EQ(window->utf8(), "out\nerr\n    in main chunk (command:1)\n");
}

TEST(ContextLife, MayEndInItsOwnTaskOrFailToStartAndItsIdsServeAgain) {
    Interpreter lua(Where::InProcess);
    // stop() is called on the very thread that it ends, so it must not wait for that thread, and
    // the task must still complete its future.
    await(post(lua, [&] { lua.stop(); }));

    const iqm::EvaluatorFactory failing = [](iqm::Supervisor&) -> std::unique_ptr<iqm::Evaluator> {
        throw std::domain_error("no language");
    };
    // An exception from the factory has to leave the constructor. The next line then starts
    // another interpreter with the same default IDs, which works only if the failed one gave them
    // up.
    EXPECT_THROW(iqm::Context({.evaluator = failing}), std::domain_error);
    EXPECT_EQ(Interpreter(Where::InProcess).evaluate("print('again')"), "again\n");
}

/// Every command is an endless loop, and every function returns a handle.
struct OtherLanguage : iqm::Evaluator {
    OtherLanguage(iqm::Supervisor& context, std::function<void()> callback)
        : supervisor(context), onHandleDestroyed(std::move(callback)) {}

    void evaluate(const std::u16string&, foundation::korvandata::ICustomWorkspace*) override {
        // Polls without pause, which is why requestCheckpoint() below has nothing to do.
        while (supervisor.checkpoint() != iqm::Supervisor::Verdict::Interrupt) {
            std::this_thread::yield();
        }
    }
    std::vector<matrix::ArrayPtr> call(const Function&, std::vector<matrix::ArrayPtr>,
                                       std::size_t) override {
        std::vector<matrix::ArrayPtr> outputs;
        outputs.push_back(functionHandle(onHandleDestroyed));
        return outputs;
    }
    void requestCheckpoint(iqm::Clock::time_point) noexcept override {}

    iqm::Supervisor& supervisor;
    std::function<void()> onHandleDestroyed;
};

TEST(ContextLife, ServesAnotherLanguageAndDestroysItsHandlesOnItsThread) {
    std::thread::id contextsThread;
    std::vector<std::thread::id> destroyedOn;
    const auto factory = [&](iqm::Supervisor& supervisor) {
        // The factory runs on the context's thread, which gives the ID to compare with at the end.
        contextsThread = std::this_thread::get_id();
        return std::make_unique<OtherLanguage>(
            supervisor, [&] { destroyedOn.push_back(std::this_thread::get_id()); });
    };
    const Interpreter other(Where::InProcess, {.evaluator = factory});

    RunOptions limited;
    // The command never ends by itself, so this limit of 1 ms is what interrupts it.
    limited.setMaxRunTime(std::chrono::milliseconds(1));
    EXPECT_EQ(errorOf(other.start("anything", limited).done).getExecutionStatus(),
              kxutil::cmddistributor::EXECUTION_INTERRUPTED);

    // The result is dropped at the end of this statement, on the test's thread, yet the handle in
    // it must be destroyed on the context's.
    await(other.distributor().enqueue(
              boost::make_shared<FEvalCmdRequest<MatrixArrays, void>>("anything", 1)))
        .take();
    // Queued behind the destruction, so once it is done the list is complete and no longer written
    // to.
    await(post(other, {}));
    EXPECT_THAT(destroyedOn, testing::ElementsAre(contextsThread));
}

}  // namespace
