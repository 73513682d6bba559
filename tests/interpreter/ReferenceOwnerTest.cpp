/*
 * Checks that a value handed out by reference is destroyed by its owner, on the owner's thread,
 * once nothing uses it any more. Each test runs a context in this process and touches the
 * references only while it holds the big lock. Giving up a reference merely starts the work, so
 * the tests leave the locked block first and then wait for the context to finish.
 */
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>
#include <gmock/gmock.h>

#include "foundation/msg_svc/exchange/ExchangeApi.hpp"
#include "foundation/msg_svc/threadutil/CountedMutex.hpp"
#include "iqm/Context.hpp"
#include "kxutil/cmddistributor/CmdDistributor.hpp"
#include "kxutil/matrixref/MatrixRef.hpp"
#include "kxutil/requests/FcnCmdRequest.hpp"
#include "support/Arrays.hpp"
#include "support/Waiting.hpp"

namespace kxutil::matrixref {
namespace {

TEST(MatrixRefOwner, DestroysTheValueOnceOnItsOwnThread) {
    const iqm::Context context;
    detail::refInitMatrixReferences({}, {});
    const contextmgr::QvmID owner = context.getQvmID();

    std::vector<std::thread::id> destroyedOn;
    {
        const std::lock_guard busy(*foundation::msg_svc::threadutil::getBFL());
        matrix::ArrayPtr value =
            support::functionHandle([&] { destroyedOn.push_back(std::this_thread::get_id()); });
        // Drops the only reference at once, on the test's thread. The next check shows that this
        // alone does not run the destructor.
        refCreateRef(owner, owner, value, false).reset();
        EXPECT_THAT(destroyedOn, testing::IsEmpty());
    }

    std::thread::id interpreterThread;
    // This request is queued after the release, so the value must be gone when it completes. It
    // also records which thread the interpreter runs on.
    const auto next = boost::make_shared<::cmddistributor::FcnCmdRequest<void>>(
        [&] { interpreterThread = std::this_thread::get_id(); }, nullptr, nullptr, "test");
    support::await(::cmddistributor::CmdDistributor::instance(owner)->enqueue(next));
    EXPECT_THAT(destroyedOn, testing::ElementsAre(interpreterThread));
}

// Takes the lock for itself on each call, so the polling below leaves the context room to work
// between two tries.
std::uint64_t totalUses() {
    const std::lock_guard busy(*foundation::msg_svc::threadutil::getBFL());
    const matrix::ArrayPtr metric = matrix::create("TotalRefCount");
    const ztArray_tag* const inputs[] = {metric.get()};
    ztArray_tag* output = nullptr;
    detail::refMetrics(1, &output, 1, inputs);
    return matrix::elements<std::uint64_t>(matrix::ArrayPtr(output).get()).front();
}

// The holder is in this process too: each use comes back by message, to the context's own service.
TEST(MatrixRefOwner, GetsBackEveryUseThatItLentToOneHolder) {
    const iqm::Context context;
    detail::refInitMatrixReferences({}, {});
    const contextmgr::QvmID owner = context.getQvmID();
    const contextmgr::QvmID holder(77);
    // No context has the ID 77. Registering this process's own exchange name for it gives messages
    // about that holder a place to go.
    detail::refRegisterExchange(
        holder, foundation::msg_svc::exchange::ExchangeApi::instance()->getExchangeName());

    for (int lent = 1; lent <= 3; ++lent) {
        SCOPED_TRACE(lent);
        // Atomic, because the context's thread counts up while this one polls.
        std::atomic<int> destroyed = 0;
        {
            const std::lock_guard busy(*foundation::msg_svc::threadutil::getBFL());
            matrix::ArrayPtr value = support::functionHandle([&] { ++destroyed; });
            matrix::ArrayPtr reference = refCreateRef(owner, owner, value, false);
            std::vector<matrix::ArrayPtr> held;
            for (int use = 0; use < lent; ++use) {
                matrix::ArrayPtr copy = ztCreateSharedDataCopy(reference.get());
                std::string error;
                // The trip through bytes gives the holder its own copy, as if it had come from
                // another process.
                held.push_back(
                    support::throughBytes(refCopyAndConvertArray(copy, holder, owner, error)));
            }
            // The owner's reference goes first, so only the lent uses keep the value alive until
            // `held` is cleared. With three lent, four uses in all have to come back.
            reference.reset();
            held.clear();
        }
        // The uses return by message and at no fixed time, hence the polling. A use given back too
        // few times would leave the total above 0.
        EXPECT_TRUE(support::eventually([&] { return destroyed == 1 && totalUses() == 0; }))
            << destroyed << " destroyed, " << totalUses() << " uses left";
    }
    detail::refReleaseExchange(holder);
}

}  // namespace
}  // namespace kxutil::matrixref
