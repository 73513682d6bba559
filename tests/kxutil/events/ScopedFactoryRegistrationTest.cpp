/*
 * Checks that an undo function runs once it is due and not again after it has succeeded. Three
 * things trigger it: an explicit call, the drop of the last handle and, if asked for, the
 * session's shutdown event. The tests count its runs while these triggers follow each other,
 * overlap across threads or come from inside the function itself.
 */
#include "kxutil/events/ScopedFactoryRegistration.hpp"

#include <atomic>
#include <functional>
#include <thread>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "kxutil/events/EventMgr.hpp"
#include "kxutil/events/QVMShutdownEvent.hpp"
#include "support/Waiting.hpp"

namespace {

using kxutil::ScopedFactoryRegistration;
using kxutil::eventmgr::createLocalEventMgr;
using kxutil::eventmgr::QVMShutdownEvent;
using Impl = ScopedFactoryRegistration::Impl;

void announceShutdown() {
    createLocalEventMgr()->publish(boost::make_shared<QVMShutdownEvent>());
}

class FactoryRegistrationTest : public testing::Test {
protected:
    /// Its undo function counts its calls, and then runs `action`.
    boost::shared_ptr<Impl> make(
        bool onShutdown, const std::function<void()>& action = [] {}) {
        // Counts before it runs the action, so a run that throws is counted too.
        const auto undo = [this, action] {
            ++calls_;
            action();
        };
        return boost::make_shared<Impl>(owner_, undo, onShutdown);
    }

    // Resetting it stands for an owner that is gone. That works because the registration does not
    // keep the owner alive.
    boost::shared_ptr<int> owner_ = boost::make_shared<int>();
    // Atomic because one test runs the function on a second thread.
    std::atomic<int> calls_ = 0;
};

TEST_F(FactoryRegistrationTest, LastHandleUndoesIt) {
    ScopedFactoryRegistration handle(make(false));
    ScopedFactoryRegistration copy = handle;
    handle = {};
    // The handle is empty by now, so this does nothing, and the copy still holds the registration.
    handle.unregister();
    announceShutdown();
    EXPECT_EQ(calls_, 0);
    copy = {};
    EXPECT_EQ(calls_, 1);
}

TEST_F(FactoryRegistrationTest, ShutdownUndoesItOnceAndForAll) {
    const auto subscribers = createLocalEventMgr()->watchSubscriptions<QVMShutdownEvent>();
    auto impl = make(false);
    impl->unregisterOnShutdown();
    // Asking twice must not add a second subscription.
    impl->unregisterOnShutdown();
    EXPECT_EQ(subscribers->getSubscriptionCount(), 1U);

    announceShutdown();
    EXPECT_EQ(calls_, 1);
    announceShutdown();
    ScopedFactoryRegistration(impl).unregister();
    impl.reset();
    EXPECT_EQ(calls_, 1);
    // The subscription goes away with the registration.
    EXPECT_FALSE(subscribers->hasSubscriptions());
}

TEST_F(FactoryRegistrationTest, NothingRunsWithoutAnOwnerOrAFunction) {
    EXPECT_NO_THROW(Impl(owner_, {}, false).unregister());
    ScopedFactoryRegistration handle(make(false));
    owner_.reset();
    handle.unregister();
    EXPECT_EQ(calls_, 0);
}

TEST_F(FactoryRegistrationTest, EveryTriggerRetriesAFunctionThatThrows) {
    // An explicit call passes the exception on, while the shutdown and the drop of the handle
    // swallow it. As no run succeeds, all three triggers call the function.
    ScopedFactoryRegistration handle(make(true, [] { throw std::domain_error("busy"); }));
    EXPECT_THROW(handle.unregister(), std::domain_error);
    announceShutdown();
    handle = {};
    EXPECT_EQ(calls_, 3);
}

TEST_F(FactoryRegistrationTest, TriggersDuringTheShutdownHandlerDoNotRunItAgain) {
    support::Latch entered;
    support::Latch released;
    std::atomic<bool> finished = false;
    ScopedFactoryRegistration handle(make(true, [&] {
        entered.countDown();
        released.wait();
        finished = true;
    }));
    // Declared after the handle and the latches, so it is joined before they are destroyed.
    const std::jthread shutdown(announceShutdown);
    entered.wait();

    // Returns without waiting for the running handler. If it waited, the next line could not
    // release that handler.
    handle.unregister();
    released.countDown();
    // Dropping the last handle does wait for the handler, so `finished` is set afterwards.
    handle = {};
    EXPECT_TRUE(finished);
    EXPECT_EQ(calls_, 1);
}

TEST_F(FactoryRegistrationTest, FunctionMayDropTheLastHandle) {
    ScopedFactoryRegistration handle;
    // Long enough to need heap memory, so reading the copy after the function was destroyed has a
    // chance to show.
    const std::string captured = "a text that lives in the function, on the heap";
    const auto dropHandle = [&handle, &captured, copy = captured] {
        // Drops the last handle while the function is running. The function and its captures must
        // outlive this line, which the comparison below relies on.
        handle = {};
        EXPECT_EQ(copy, captured);
    };
    handle = make(true, dropHandle);
    announceShutdown();
    handle = make(true, dropHandle);
    handle.unregister();
    EXPECT_EQ(calls_, 2);
}

}  // namespace
