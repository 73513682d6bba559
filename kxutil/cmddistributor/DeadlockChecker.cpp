#include "cmddistributor/DeadlockChecker.hpp"

#include <boost/smart_ptr/make_shared_object.hpp>

#include "cmddistributor/RunNowThread.hpp"
#include "cppmicroservices/BundleContext.hpp"
#include "foundation/cppmicroservices/Framework.hpp"
#include "foundation/msg_svc/exchange/ExchangeApi.hpp"
#include "foundation/msg_svc/threadutil/AdaptiveSpin.hpp"
#include "foundation/msg_svc/threadutil/CountedMutex.hpp"
#include "kxutil/cmddistributor/IIPRunNowMessage.hpp"
#include "kxutil/cmddistributor/RequestTracking.hpp"
#include "kxutil/cmddistributor/WaitCallback.hpp"

namespace cmddistributor {
namespace {

namespace threadutil = foundation::msg_svc::threadutil;

/// Nearly always enough for the thread that ends a request to drop its last reference to it.
constexpr std::chrono::microseconds kTimeToLetGo{5};

void announceWait() {
    using kxutil::cmddistributor::WaitCallback;
    const auto framework = foundation::cppmicroservices::getFramework();
    if (framework == nullptr) {
        return;
    }
    const cppmicroservices::BundleContext context = framework->GetBundleContext();
    for (const auto& reference : context.GetServiceReferences<WaitCallback>()) {
        if (const std::shared_ptr<WaitCallback> service = context.GetService(reference)) {
            service->onWaitStart();
        }
    }
}

}  // namespace

void DefaultDistributor::DeadlockChecker::operator()() const {
    RequestTracking::endSendOfThisThread();
    if (const Ptr distributor = distributor_.lock(); distributor && distributor->local_) {
        announceWait();
        if (isRunNowThread(distributor->qcrId_)) {
            finishOrRefuse(*distributor);
            return;
        }
    }
    stepAside();  // without the distributor, whose end is one way for the wait to end
}

/// The waiting thread is the one that runs the context's requests: if it blocks, none will.
void DefaultDistributor::DeadlockChecker::finishOrRefuse(DefaultDistributor& distributor) const {
    if (requestId_ && !willNotDeadlock()) {
        foundation::msg_svc::exchange::ExchangeApi::instance()->submit(
            boost::make_shared<IIPRunNowMessage>(*requestId_), distributor.iqmAddress_,
            distributor.submitValue_);
    }
    if (!willNotDeadlock()) {
        distributor.flushEventMgr();
    }
    if (willNotDeadlock()) {
        return;
    }
    if (const SharedTracking tracking = tracking_.lock();
        tracking && !tracking->isReadyToExecute()) {
        throw NotReadyToExecuteException();
    }
    throw WrongThreadException();
}

void DefaultDistributor::DeadlockChecker::stepAside() const {
    const SharedTracking tracking = tracking_.lock();
    if (tracking == nullptr) {
        return;
    }
    const boost::shared_ptr<threadutil::CountedMutex> bigLock = threadutil::getBFL();
    if (bigLock->isLocked()) {
        const threadutil::ReleaseCountedMutexGuard released(*bigLock);
        tracking->waitTillReady();
        if (!requestId_) {
            // The answer follows the continuations, which may need the lock.
            tracking->waitForCancelAnswer();
        }
    } else {
        // A short request is over sooner than a sleeping thread wakes.
        thread_local threadutil::AdaptiveSpin spin;
        if (spin.until([&] { return tracking->isRequestDone(); })) {
            // The thread that ended the request lets go of it a moment later. This thread made most
            // of it; freed here, it costs neither thread a wait for the allocator's lock.
            threadutil::AdaptiveSpin::pollFor(kTimeToLetGo,
                                              [&] { return tracking.use_count() == 1; });
        }
    }
}

bool DefaultDistributor::DeadlockChecker::willNotDeadlock() const {
    const SharedTracking tracking = tracking_.lock();
    return tracking == nullptr || tracking->hasEnded() || tracking->willNotDeadlock();
}

}  // namespace cmddistributor
