#include <mutex>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>
#include <gmock/gmock.h>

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
        refCreateRef(owner, owner, value, false).reset();
        EXPECT_THAT(destroyedOn, testing::IsEmpty());
    }

    std::thread::id interpreterThread;
    const auto next = boost::make_shared<::cmddistributor::FcnCmdRequest<void>>(
        [&] { interpreterThread = std::this_thread::get_id(); }, nullptr, nullptr, "test");
    support::await(::cmddistributor::CmdDistributor::instance(owner)->enqueue(next));
    EXPECT_THAT(destroyedOn, testing::ElementsAre(interpreterThread));
}

}  // namespace
}  // namespace kxutil::matrixref
