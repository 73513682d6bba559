/*
 * Checks which event manager belongs to an instance, and when the active manager of a context is
 * told of a shutdown. A counter subscribes to a manager's shutdown event, and the tests read its
 * count after each change of the active manager or the context.
 */
#include "kxutil/events/EventMgr.hpp"

#include <optional>

#include <gtest/gtest.h>

#include "foundation/usm/Context.hpp"
#include "kxutil/events/QVMShutdownEvent.hpp"

namespace {

using namespace kxutil::eventmgr;
using foundation::msg_svc::eventmgr::Connection;
using foundation::msg_svc::eventmgr::EmID;
using foundation::msg_svc::eventmgr::SessionEmId;
using foundation::usm::Context;
using foundation::usm::ScopedActivation;
using kxutil::contextmgr::QvmID;

// The subscription captures `this`, so the object must stay where it was built.
struct ShutdownCounter {
    explicit ShutdownCounter(const boost::optional<QvmID>& instance)
        : manager(createLocalEventMgr(instance)),
          connection(manager->subscribe<QVMShutdownEvent>([this] { ++count; })) {}

    int count = 0;
    EventMgrPtr manager;
    // Declared last: it is built from `manager`, and it is destroyed while `manager` and `count`
    // still exist.
    std::unique_ptr<Connection> connection;
};

TEST(InstanceEventMgr, AbsentOrUndefinedInstanceIsTheSession) {
    EXPECT_EQ(createLocalEventMgr(boost::none)->getEmID(), SessionEmId);
    EXPECT_EQ(createLocalEventMgr(kxutil::contextmgr::UndefinedQvmID)->getEmID(), SessionEmId);
    EXPECT_EQ(createLocalEventMgr(QvmID(7))->getEmID(), EmID(7));
    // The last argument decides the id: an instance given just in the second place, as in the next
    // line, yields the session.
    EXPECT_EQ(createRemoteEventMgr("elsewhere", boost::none, QvmID(5))->getEmID(), EmID(5));
    EXPECT_EQ(createRemoteEventMgr("elsewhere", QvmID(5), boost::none)->getEmID(), SessionEmId);
}

TEST(InstanceEventMgr, ActiveManagerHearsOfItsReplacementAndOfTheInstancesEnd) {
    const ShutdownCounter first(QvmID(11));
    const ShutdownCounter second(QvmID(12));
    // An optional, so that the context can be ended on its own, after its activation is over.
    std::optional<Context> context(std::in_place);
    {
        const ScopedActivation active(*context);
        EXPECT_FALSE(getActiveEventMgr());
        setActiveEventMgr(first.manager);
        // A null manager is refused, and the count below shows that the attempt does not shut down
        // the current one.
        EXPECT_THROW(setActiveEventMgr(nullptr), std::invalid_argument);
        EXPECT_EQ(first.count, 0);

        setActiveEventMgr(second.manager);
        EXPECT_EQ(getActiveEventMgr().value(), second.manager);
        // Replacing a manager announces the shutdown to the one that was replaced.
        EXPECT_EQ(first.count, 1);
    }
    EXPECT_FALSE(getActiveEventMgr());
    // Ending the activation hides the manager but does not shut it down.
    EXPECT_EQ(second.count, 0);

    context.reset();
    // The end of the context reaches its current manager alone, so the replaced one is not told
    // twice.
    EXPECT_EQ(first.count, 1);
    EXPECT_EQ(second.count, 1);
}

// The session's manager is shared beyond a single context, so the end of a context must not
// announce a shutdown on it.
TEST(InstanceEventMgr, SessionManagerOutlivesAnInstance) {
    const ShutdownCounter session(boost::none);
    {
        Context context;
        const ScopedActivation active(context);
        setActiveEventMgr(session.manager);
    }
    EXPECT_EQ(session.count, 0);
}

}  // namespace
