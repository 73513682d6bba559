#include "kxutil/cmddistributor/LockBFLHelper.hpp"

#include <boost/smart_ptr/make_shared_object.hpp>
#include <boost/thread/future.hpp>

#include "foundation/core/util/ScopeGuard.hpp"
#include "kxutil/cmddistributor/DefaultDistributor.hpp"
#include "kxutil/requests/FcnCmdRequest.hpp"

namespace kxutil::cmddistributor {
namespace {

namespace threadutil = foundation::msg_svc::threadutil;

/// Asks every local interpreter to give up its lock until `resume` is ready.
void askInterpretersToStepAside(const boost::shared_future<void>& resume) {
    const auto stepAside = [resume] {
        if (!resume.is_ready()) {
            const threadutil::ReleaseCountedMutexGuard released(*threadutil::qcr_mutex);
            resume.wait();
        }
    };
    const auto request = boost::make_shared<::cmddistributor::FcnCmdRequest<void>>(
        stepAside, nullptr, nullptr, "cmddistributor/LockBFLHelper");
    for (const auto& distributor : ::cmddistributor::DefaultDistributor::getAllLocalInstances()) {
        distributor->enqueue(
            request, ::cmddistributor::RunOptions(WhenToDequeue::DEQUEUE_AT_PPE, boost::none));
    }
}

}  // namespace

LockBFLHelper::LockBFLHelper() : lock_(*threadutil::getBFL(), std::try_to_lock) {
    if (lock_.owns_lock()) {
        return;
    }
    boost::promise<void> resume;
    const foundation::core::util::scope_guard letGo([&resume] { resume.set_value(); });
    askInterpretersToStepAside(resume.get_future().share());
    lock_.lock();
}

}  // namespace kxutil::cmddistributor
