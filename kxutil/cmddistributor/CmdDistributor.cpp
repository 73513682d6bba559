#include "kxutil/cmddistributor/CmdDistributor.hpp"

#include <stdexcept>

namespace cmddistributor {

CmdDistributor::~CmdDistributor() = default;

void CmdDistributor::enqueue(const boost::shared_ptr<CmdRequest>& request, RunOptions options,
                             const IDType& id) {
    enqueue<CmdRequest>(request, std::move(options), id);
}

void CmdDistributor::enqueueWithDelegate(boost::shared_ptr<CmdRequest> request,
                                         std::unique_ptr<PromiseDelegate> delegate,
                                         RunOptions&& options, const IDType& id) {
    if (request == nullptr) {
        throw std::invalid_argument("request cannot be null.");
    }
    if (request->getIIP() == nullptr) {
        throw std::invalid_argument("request must contain an IIP.");
    }
    RequestTrackingPtr tracking = makeRequestTracking(
        std::move(request), std::move(delegate), options, id, /*checkForDeadlock=*/true, nullptr);
    enqueueToIqm(std::move(tracking), id, std::move(options), ByPassMode::Allowed);
}

void CmdDistributor::readyToExecute(const IDType& /*id*/) {
    throw std::logic_error("readyExecute not implemented");
}

void CmdDistributor::addContinuation(const IDType& /*id*/, std::function<void()> /*continuation*/) {
    throw std::logic_error("continuations are not supported after being enqueued.");
}

bool CmdDistributor::cancel(const IDType& id) {
    return cancel(id, /*evenIfRunning=*/false).get() == CancelStatus::Cancelled;
}

void CmdDistributor::flushEventMgr() {}

void CmdDistributor::publishIqmInputRequestEvent(QcrID /*qcrId*/,
                                                 kxutil::prompt::InputRequester /*requester*/,
                                                 const IDType& /*id*/,
                                                 unsigned /*executionStackDepth*/) const {}

}  // namespace cmddistributor
