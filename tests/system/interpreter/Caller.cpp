/// A caller that leaves without saying goodbye. It borrows a function, then enqueues endless
/// commands, in the `kxhost` that its argument names or else in a context of its own that it never
/// destroys. It prints a line when the first runs, and returns from `main` when its input ends.

#include <iostream>
#include <string>

#include "foundation/core/util/Immortal.hpp"
#include "iqm/Context.hpp"
#include "kxutil/cmddistributor/CmdDistributor.hpp"
#include "kxutil/events/EventMgr.hpp"
#include "kxutil/feval/FEvalCmdRequest.hpp"
#include "kxutil/requests/EvalCmdRequest.hpp"
#include "support/RecordingSink.hpp"

namespace {

using namespace cmddistributor;
using namespace kxutil::contextmgr;

boost::shared_ptr<CmdDistributor> connect(const char* exchangeName) {
    if (exchangeName == nullptr) {
        static foundation::core::util::Immortal<iqm::Context> context;
        return CmdDistributor::instance(BlessedQcrID);
    }
    return CmdDistributor::create(
        BlessedQcrID, exchangeName, boost::none,
        kxutil::eventmgr::createRemoteEventMgr(exchangeName, boost::none, boost::none));
}

}  // namespace

int main(int /*argc*/, char* argv[]) {
    const auto distributor = connect(argv[1]);
    auto function = distributor->enqueue(boost::make_shared<FEvalCmdRequest<MatrixArrays>>(
        "load", 1, DataArrays{"return 1"}, nullptr, nullptr, QvmID(2), BlessedQvmID));
    function.wait();

    const auto sink = support::recordingSink();
    for (int i = 0; i < 100; ++i) {
        distributor->enqueue(boost::make_shared<EvalCmdRequest>(
            true, DEFAULT_STREAM, sink, sink, u"while true do print('more') end", "test"));
    }
    if (!sink->awaitText(u"more")) {
        return 1;
    }
    std::cout << "running" << std::endl;
    std::cin.get();
}
