/*
 * Checks a Debugger against a second process, whose printed lines show what reached it and whose
 * role decides how it answers. Each test starts a Session, whose constructor returns once the peer
 * has reported itself ready, and sets a breakpoint at model.lua:12. The outcome comes back through
 * the awaited future: success, the peer's own exception, an internal error or a broken promise.
 */
#include <gmock/gmock.h>

#include "kxutil/core/RuntimeException.hpp"
#include "kxutil/debugger/Debugger.hpp"
#include "support/ChildProcess.hpp"
#include "support/PrivateExchanges.hpp"
#include "support/Waiting.hpp"

namespace kxutil::debugger {
namespace {

using ::cmddistributor::RuntimeException;
using DunMarrow::lxe::LineBreakpoint;
using foundation::msg_svc::exchange::Address;
using testing::Throws;

/// A second process in one of the peer's roles, and a debugger for its context 5.
struct Session {
    // Reads the peer's "ready", which would otherwise be taken for its first request.
    explicit Session(const char* role) : process({PEER_PROGRAM, name, role}) { process.readLine(); }

    void setBreakpoint() const {
        support::await(debugger.setBreakpoint(LineBreakpoint{"model.lua", 12}));
    }

    // Comes before the process and the debugger because both are initialised from it.
    const std::string name = support::privateExchanges.newName();
    support::ChildProcess process;
    const Debugger debugger{contextmgr::QcrID(5),
                            {name, Address::SpecializedQueues::noqueue()},
                            boost::none,
                            nullptr,
                            0};
};

TEST(RemoteDebugger, ABreakpointArrivesWithItsFileAndLine) {
    Session session("accept");
    session.setBreakpoint();
    session.debugger.breakInDebugger();
    EXPECT_EQ(session.process.readLine(), "set model.lua:12");
    EXPECT_EQ(session.process.readLine(), "break into 5");
}

// The peer puts "cannot " before the words "set model.lua:12", which gives the expected text. The
// temporary session lives until the wait is over.
TEST(RemoteDebugger, TheFutureReportsThePeersException) {
    const RuntimeException refusal(cmddistributor::EXECUTION_FAILED, "cannot set model.lua:12");
    EXPECT_THAT([] { Session("refuse").setBreakpoint(); }, Throws<RuntimeException>(refusal));
}

TEST(RemoteDebugger, TheFutureReportsThePeersDeath) {
    const Session session("die");
    EXPECT_THAT([&] { session.setBreakpoint(); },
                Throws<RuntimeException>(
                    testing::AllOf(testing::Property(&RuntimeException::getExecutionStatus,
                                                     cmddistributor::EXECUTION_INTERNAL_ERROR),
                                   testing::Property(&RuntimeException::GetMessageTxt,
                                                     testing::HasSubstr(session.name)))));
}

TEST(RemoteDebugger, APeerWithoutTheServiceBreaksThePromise) {
    EXPECT_THROW(Session("deaf").setBreakpoint(), boost::broken_promise);
}

}  // namespace
}  // namespace kxutil::debugger
