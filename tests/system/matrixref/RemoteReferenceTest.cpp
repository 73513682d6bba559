/*
 * Borrows references from a second process, lets them go, and checks that the owner's count
 * follows. `Lender` starts and ends that process and turns a verb into a blocking exchange of
 * messages. The test first registers the lender's exchange for the holder, then takes the
 * references, drops them, and finally has the lender give up its own.
 */
#include <mutex>
#include <vector>

#include <boost/make_shared.hpp>
#include <gmock/gmock.h>

#include "foundation/msg_svc/exchange/ExchangeApi.hpp"
#include "foundation/msg_svc/threadutil/CountedMutex.hpp"
#include "kxutil/matrixref/MatrixRef.hpp"
#include "matrix/ByteForm.hpp"
#include "support/ChildProcess.hpp"
#include "support/PrivateExchanges.hpp"
#include "support/Waiting.hpp"
#include "system/matrixref/Lending.hpp"

namespace kxutil::matrixref {
namespace {

using namespace foundation::msg_svc::exchange;
using lender::Errand;

class Lender {
public:
    // The first line says that the lender's exchange is started and its value made, so `ask` can
    // be used at once.
    Lender() { process_.readLine(); }
    ~Lender() {
        process_.closeInput();
        EXPECT_EQ(process_.wait(), 0);
    }

    const std::string& name() const { return name_; }

    // Blocks until the reply is there. The cast to a reference throws if the reply is of another
    // type.
    lender::News ask(Errand::Verb verb, std::uint64_t count = 0) const {
        return dynamic_cast<const lender::News&>(
            *support::await(ExchangeApi::instance()->submitWithReply(
                boost::make_shared<Errand>(verb, count),
                Address(name_, Address::SpecializedQueues::unordered()), 0)));
    }

private:
    // Declared before `process_`, whose command line uses it.
    std::string name_ = support::privateExchanges.newName();
    support::ChildProcess process_{{LENDER_PROGRAM, name_}};
};

using BigLock = std::lock_guard<foundation::msg_svc::threadutil::CountedMutex>;

BigLock bigLock() {
    return BigLock(*foundation::msg_svc::threadutil::getBFL());
}

TEST(RemoteReference, EveryUseLentToOneHolderComesBackAndTheValueIsDestroyedOnce) {
    detail::refInitMatrixReferences({}, {});
    for (std::uint64_t lent = 1; lent <= 3; ++lent) {
        SCOPED_TRACE(lent);
        const Lender lender;
        detail::refRegisterExchange(lender::kHolder, lender.name());
        {
            std::vector<matrix::ArrayPtr> held;
            const BigLock busy = bigLock();
            // The range refers to a member of a temporary `News`, which therefore lives until the
            // loop ends.
            for (const auto& bytes : lender.ask(Errand::Lend, lent).lent) {
                held.push_back(ztDeserialize(bytes.data(), bytes.size()));
                EXPECT_TRUE(refIsRemoteRef(held.back()));
            }
        }
        // With `lent` = 3 the count must fall back to 1, the lender's own reference. It is polled
        // because the releases travel as messages.
        EXPECT_TRUE(support::eventually([&] { return lender.ask(Errand::Tell).uses == 1; }));

        lender.ask(Errand::Drop);
        EXPECT_TRUE(support::eventually([&] {
            const lender::News news = lender.ask(Errand::Tell);
            // After the drop nothing is left, and the value must have been destroyed once.
            return news.uses == 0 && news.destroyed == 1;
        }));
        detail::refReleaseExchange(lender::kHolder);
    }
}

}  // namespace
}  // namespace kxutil::matrixref
