#include "context/Loans.hpp"

#include <mutex>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "foundation/msg_svc/threadutil/CountedMutex.hpp"
#include "kxutil/matrixref/MatrixRef.hpp"
#include "support/Arrays.hpp"

namespace iqm::loans {
namespace {

using namespace kxutil::matrixref;
using kxutil::contextmgr::QvmID;

constexpr QvmID kOwner{8};
constexpr QvmID kHolder{7};

/// A value of this process, with the one use of its own reference.
class Lender : public testing::Test {
protected:
    ~Lender() override { detail::refClearAll(kxutil::contextmgr::UndefinedQvmID); }

    /// What a call returns to `borrower`, which keeps a use of the value.
    void lendTo(const std::string& borrower) {
        matrix::ArrayPtr copy = ztCreateSharedDataCopy(reference_.get());
        std::string error;
        const matrix::ArrayPtr lent = refCopyAndConvertArray(copy, kHolder, kOwner, error);
        note(borrower, lent.get());
    }

    std::uint64_t tag() const { return detail::refGetTag(reference_.get()); }

    static std::uint64_t uses() {
        const matrix::ArrayPtr metric = matrix::create("TotalRefCount");
        const ztArray_tag* const inputs[] = {metric.get()};
        ztArray_tag* output = nullptr;
        detail::refMetrics(1, &output, 1, inputs);
        return matrix::elements<std::uint64_t>(matrix::ArrayPtr(output).get()).front();
    }

    const bool setUp_ = (detail::refInitMatrixReferences({}, {}), true);
    const std::lock_guard<foundation::msg_svc::threadutil::CountedMutex> busy_{
        *foundation::msg_svc::threadutil::getBFL()};
    matrix::ArrayPtr value_ = support::functionHandle();
    const matrix::ArrayPtr reference_ = refCreateRef(kOwner, kOwner, value_, false);
};

TEST_F(Lender, ALostBorrowerGivesBackEveryUseThatItKept) {
    for (int lent = 1; lent <= 3; ++lent) {
        for (int use = 0; use < lent; ++use) {
            lendTo("lost");
        }
        EXPECT_EQ(uses(), 1 + lent);
        releaseAllOf("lost");
        EXPECT_EQ(uses(), 1) << lent;
    }
}

TEST_F(Lender, AUseThatCameBackIsNotGivenBackAgain) {
    lendTo("lost");
    lendTo("lost");
    release(tag());
    releaseAllOf("lost");
    EXPECT_EQ(uses(), 1);
    releaseAllOf("lost");
    EXPECT_EQ(uses(), 1);
}

// A release does not say who sent it: the one that is lost first is taken to have sent it.
TEST_F(Lender, OfTwoBorrowersNeitherLosesAUseToTheOther) {
    lendTo("first");
    lendTo("second");
    lendTo("second");
    release(tag());
    releaseAllOf("first");
    EXPECT_EQ(uses(), 3);  // the second one may still keep both of its uses
    releaseAllOf("second");
    EXPECT_EQ(uses(), 1);
}

}  // namespace
}  // namespace iqm::loans
