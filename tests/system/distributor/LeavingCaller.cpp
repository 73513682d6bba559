// Returns from `main` while requests are in flight on the host named by its argument, output is
// arriving, and a local request waits for an interpreter that never comes.

#include <boost/smart_ptr/make_shared.hpp>

#include "kxutil/cmddistributor/CmdDistributor.hpp"
#include "kxutil/events/EventMgr.hpp"
#include "kxutil/requests/EvalCmdRequest.hpp"
#include "support/RecordingSink.hpp"

int main(int /*argc*/, char** argv) {
    using cmddistributor::CmdDistributor;
    const kxutil::contextmgr::QcrID context(0);
    const auto sink = support::recordingSink();
    const auto request = [&](const std::u16string& command) {
        return boost::make_shared<cmddistributor::EvalCmdRequest>(
            false, cmddistributor::DEFAULT_STREAM, sink, sink, command, "test");
    };

    static const auto remote = CmdDistributor::create(
        context, argv[1], boost::none,
        kxutil::eventmgr::createRemoteEventMgr(argv[1], boost::none, boost::none));
    for (int i = 0; i < 100; ++i) {
        remote->enqueue(request(u"queued"));
    }
    remote->enqueue(request(u"print for ever"));

    cmddistributor::RunOptions heldBack;
    heldBack.setReadyToExecute(false);
    CmdDistributor::instance(context)->enqueue(request(u"queued"), heldBack);

    return sink->awaitText(u"more") ? 0 : 1;
}
