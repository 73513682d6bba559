// The distributors of a process, and the helpers that post work to them.

#include <algorithm>
#include <mutex>
#include <vector>

#include "DistributorFixture.hpp"
#include "foundation/msg_svc/threadutil/CountedMutex.hpp"
#include "kxutil/cmddistributor/DefaultDistributor.hpp"
#include "kxutil/cmddistributor/LockBFLHelper.hpp"
#include "kxutil/cmddistributor/ZtArrayDeleter.hpp"
#include "kxutil/events/IqmInputRequestEvent.hpp"
#include "kxutil/requests/PackagedTaskIIP.hpp"
#include "support/LogCapture.hpp"

namespace cmddistributor::test {
namespace {

using foundation::msg_svc::threadutil::getBFL;
using kxutil::cmddistributor::LockBFLHelper;
using kxutil::cmddistributor::ZtArrayDeleter;
using testing::ElementsAre;
using testing::UnorderedElementsAre;

void runTask(const Arrival& arrival) {
    dynamic_cast<const PackagedTaskIIP&>(arrival.unit()).getFunction()();
    arrival.bypassResult();
}

class Instances : public DistributorTest {
protected:
    ~Instances() override { DefaultDistributor::destroyAll(); }
};

TEST_F(Instances, ContextHasOneCreatedDistributorAndAfterThatAnOwnedOne) {
    EXPECT_TRUE(distributor->isLocal());
    EXPECT_NE(distributor->getDebugger(), nullptr);
    EXPECT_EQ(createLocal(context), distributor);
    EXPECT_EQ(CmdDistributor::instance(context), distributor);

    const auto usurper =
        CmdDistributor::create(freshContext(), ownExchange(), instanceOf(context), eventMgr);
    EXPECT_EQ(CmdDistributor::instance(instanceOf(context)), distributor);
    EXPECT_EQ(CmdDistributor::instance(kxutil::contextmgr::UndefinedQvmID), nullptr);

    distributor.reset();
    EXPECT_EQ(createLocal(context), nullptr);
    EXPECT_EQ(CmdDistributor::instance(instanceOf(context)), nullptr);

    auto future = CmdDistributor::instance(context)->enqueue(request());
    EXPECT_EQ(outcomeOf(future), "pending");
    DefaultDistributor::destroyAll();
    EXPECT_EQ(outcomeOf(future), "broken");
}

TEST_F(Instances, OnlyLivingDistributorsOfRealLocalContextsAreListed) {
    const QcrID shared = freshContext();
    const auto owned = CmdDistributor::instance(shared);
    const auto created = createLocal(shared);
    const auto onlyOwned = CmdDistributor::instance(freshContext());
    CmdDistributor::instance(kxutil::contextmgr::GroundQcrID);
    createLocal();
    const auto remote = CmdDistributor::create(context, "elsewhere", boost::none, eventMgr);

    EXPECT_FALSE(remote->isLocal());
    EXPECT_THAT(DefaultDistributor::getAllLocalInstances(),
                UnorderedElementsAre(distributor, created, onlyOwned));
    EXPECT_THROW(CmdDistributor::create(context, "elsewhere", boost::none, nullptr),
                 std::invalid_argument);
}

TEST_F(Instances, InputRequestGoesToItsContextOrToAll) {
    const auto other = createLocal();
    std::vector<unsigned> depths;
    const auto connection = eventMgr->subscribe<kxutil::utils::IqmInputRequestEvent>(
        [&](const auto& event) { depths.push_back(event.getExecutionStackDepth()); });
    const auto publish = [&](QcrID target, unsigned depth) {
        other->publishIqmInputRequestEvent(target, kxutil::prompt::BASE_PROMPT, IDType(), depth);
    };
    publish(context, 1);
    publish(other->getQcrID(), 2);
    publish(kxutil::contextmgr::GroundQcrID, 3);
    publish(freshContext(), 4);
    EXPECT_THAT(depths, ElementsAre(1, 3));
}

TEST(RunOptions, BuffersBecomeSinksWithTheGivenTraits) {
    const auto buffer = boost::make_shared<support::RecordingBuffer>();
    const RunOptions::SinkTraits echo{RunOptions::SinkTraits::USE_ECHO};

    const RunOptions both(buffer, buffer, RunOptions::getDefaultSinkTraits(), echo);
    EXPECT_EQ(both.getOutSink()->getUnicodeOutStreamBuffer(), buffer);
    EXPECT_EQ(RunOptions::SinkTraits(both.getOutSink()),
              RunOptions::SinkTraits(false, false, false, true, false, true));
    EXPECT_EQ(RunOptions::SinkTraits(both.getErrSink()), echo);

    const RunOptions error(kxutil::io::ERROR, buffer, echo);
    EXPECT_TRUE(!error.getOutSink() && error.getErrSink());
    const RunOptions generic(kxutil::io::GENERIC_STREAM, buffer, echo);
    EXPECT_TRUE(!generic.getOutSink() && !generic.getErrSink());
    EXPECT_EQ(RunOptions::createSink(nullptr, echo), nullptr);
}

using BigLockHelper = Instances;

TEST_F(BigLockHelper, FreeLockIsTakenWithoutAskingAnybody) {
    {
        const LockBFLHelper outer;
        const LockBFLHelper inner;
        EXPECT_TRUE(getBFL()->isLocked());
    }
    EXPECT_FALSE(getBFL()->isLocked());
    EXPECT_EQ(endpoint.waiting(), 0U);
}

TEST_F(BigLockHelper, BusyInterpreterStepsAsideUntilTheHelperIsDone) {
    const auto idle = createLocal();
    const std::lock_guard running(*getBFL());
    bool helped = false;  // guarded by the big lock
    auto helper = inBackground([&] {
        const LockBFLHelper lock;
        helped = true;
    });

    const Arrival one = endpoint.take();
    const Arrival other = endpoint.take();
    EXPECT_THAT((std::vector{one.message.getQcrID(), other.message.getQcrID()}),
                UnorderedElementsAre(context, idle->getQcrID()));
    EXPECT_EQ(one.message.getDequeueMode(), RunOptions::DequeueMode::DEQUEUE_AT_PPE);
    EXPECT_EQ(one.unit().getIIPSource(), "cmddistributor/LockBFLHelper");
    EXPECT_FALSE(helped);

    runTask(one);
    EXPECT_TRUE(helped);
    EXPECT_TRUE(getBFL()->isLocked());
    helper.get();
    runTask(other);  // too late to be of use, and so it waits for nothing
}

class ArrayDeleter : public Instances {
protected:
    ZtArrayDeleter deleter(bool enabled, QcrID owner) {
        ZtArrayDeleter made(enabled, [this](const ztArray_tag* array) {
            calls.emplace_back(getBFL()->isLocked() ? "locked" : "unlocked");
            matrix::destroyArray(array);
        });
        made.set(owner);
        return made;
    }

    static const ztArray_tag* array() { return matrix::createScalar(1.0).release(); }

    std::vector<std::string> calls;
};

TEST_F(ArrayDeleter, DestroysAtOnceUnlessTheArrayHasAContext) {
    deleter(false, context)(array());
    deleter(true, context)(nullptr);
    deleter(true, kxutil::contextmgr::GroundQcrID)(array());
    EXPECT_THAT(calls, ElementsAre("unlocked", "unlocked", "locked"));
    EXPECT_EQ(endpoint.waiting(), 0U);
}

TEST_F(ArrayDeleter, PostsToTheOwningContext) {
    ZtArrayDeleter copy(false, {});
    copy = deleter(true, context);
    copy(array());
    {
        const Arrival posted = endpoint.take();
        EXPECT_EQ(posted.message.getQcrID(), context);
        EXPECT_EQ(posted.unit().getIIPSource(), "cmddistributor/ZtArrayDeleter");
        EXPECT_THAT(calls, ElementsAre());
        runTask(posted);
    }
    EXPECT_THAT(calls, ElementsAre("unlocked"));
}

TEST_F(ArrayDeleter, FailuresAreLoggedAndNoArrayIsLost) {
    const support::LogCapture log("kxutil::cmddistributor::ZtArrayDeleter");
    deleter(true, context)(array());
    endpoint.take().replyDiscarded();
    EXPECT_THAT(calls, ElementsAre("locked"));

    ZtArrayDeleter(true, {})(nullptr);
    EXPECT_EQ(log.texts().size(), 2U);
}

TEST(ArrayContent, HandlesAndObjectsAreFoundAndDeepContainersAreSuspect) {
    const auto inCells = [](int levels, matrix::ArrayPtr content) {
        for (; levels > 0; --levels) {
            matrix::ArrayPtr cell = ztCreateCellArray({1, 2});
            ztSetCell(cell.get(), 1, std::move(content));
            content = std::move(cell);
        }
        return content;
    };
    const auto needsContext = [](const matrix::ArrayPtr& array) {
        return kxutil::cmddistributor::detail::containsHandleOrObject(array.get(), 3);
    };
    const matrix::ArrayPtr record = matrix::detail::do_create_struct({1, 2}, {"a", "b"});

    EXPECT_FALSE(needsContext(nullptr));
    EXPECT_FALSE(needsContext(record));
    EXPECT_FALSE(needsContext(inCells(3, matrix::createScalar(1.0))));
    EXPECT_TRUE(needsContext(inCells(4, nullptr)));
    EXPECT_TRUE(needsContext(ztCreateFunctionHandle(std::make_shared<matrix::FunctionTarget>())));
    ztSetField(record.get(), 1, "b", inCells(1, ztCreateObject("Point", {1, 1}, {})));
    EXPECT_TRUE(needsContext(record));
}

}  // namespace
}  // namespace cmddistributor::test
