/// Usage: soak_victim EXCHANGE reading|printing
///
/// A caller that is there to be killed. It borrows a function from the `kxhost`, and keeps that
/// busy with a workspace read that is never answered or with endless output, with more requests
/// queued behind. It prints a line when it has got that far.

#include <unistd.h>

#include <iostream>
#include <string>

#include "kxutil/cmddistributor/CmdDistributor.hpp"
#include "kxutil/events/EventMgr.hpp"
#include "kxutil/feval/FEvalCmdRequest.hpp"
#include "kxutil/requests/EvalCmdRequest.hpp"
#include "support/MapWorkspace.hpp"
#include "support/RecordingSink.hpp"

namespace {

using namespace cmddistributor;
using namespace kxutil::contextmgr;

[[noreturn]] void awaitDeath() {
    std::cout << "busy" << std::endl;
    while (true) {
        ::pause();
    }
}

struct SilentWorkspace : support::MapWorkspace {
    Array getVariable(const char* name) const override {
        if (isSilent) {
            awaitDeath();
        }
        return MapWorkspace::getVariable(name);
    }

    std::atomic<bool> isSilent = false;
};

}  // namespace

int main(int /*argc*/, char* argv[]) {
    const std::string host = argv[1];
    const bool isReading = std::string(argv[2]) == "reading";
    const auto distributor = CmdDistributor::create(
        BlessedQcrID, host, BlessedQvmID,
        kxutil::eventmgr::createRemoteEventMgr(host, BlessedQvmID, boost::none));

    auto function = distributor->enqueue(boost::make_shared<FEvalCmdRequest<MatrixArrays>>(
        "load", 1, DataArrays{"return 1"}, nullptr, nullptr, QvmID(2), BlessedQvmID));
    function.wait();

    const auto sink = support::recordingSink();
    const auto workspace = isReading ? boost::make_shared<SilentWorkspace>() : nullptr;
    if (workspace) {
        workspace->set("text", "more");
    }
    for (int i = 0; i < 3; ++i) {
        distributor->enqueue(boost::make_shared<EvalCmdRequest>(
            false, DEFAULT_STREAM, workspace, sink, sink,
            u"while true do print(text or 'more') end", CodeType::ConventionalType, "victim"));
    }
    if (!sink->awaitText(u"more")) {
        return 1;
    }
    if (!workspace) {
        awaitDeath();
    }
    workspace->isSilent = true;
    std::cin.get();
}
