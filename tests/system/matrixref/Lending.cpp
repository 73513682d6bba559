/*
 * Runs in the second process of the reference tests and keeps one value there, together with the
 * lender's own reference to it. `makeValue` has to come first, since it fills the shared state
 * that `Errand::deliver` reads. Each errand then performs its verb under the big lock and answers
 * with a `News`, which reports the current use count and the number of destructions whatever the
 * verb was. The archive functions carry both messages between the processes.
 */
#include "system/matrixref/Lending.hpp"

#include <atomic>
#include <mutex>
#include <string>

#include <boost/make_shared.hpp>
#include <boost/serialization/vector.hpp>

#include "foundation/core/util/Immortal.hpp"
#include "foundation/msg_svc/threadutil/CountedMutex.hpp"
#include "foundation/serialization/DefineArchiveForm.hpp"
#include "kxutil/matrixref/MatrixRef.hpp"
#include "support/Arrays.hpp"

namespace lender {
namespace {

using namespace foundation::msg_svc::exchange;
using foundation::serialization::base_object;
using foundation::serialization::field;
namespace matrixref = kxutil::matrixref;

/// Matrix arrays are used under the big lock, which guards these too.
struct Lent {
    kxutil::contextmgr::QvmID owner;
    matrix::ArrayPtr reference;
    // Raised by the value's own destructor callback, so a count of 1 means destroyed exactly once
    // and 2 would reveal a double release.
    std::atomic<int> destroyed = 0;
};
foundation::core::util::Immortal<Lent> lent;

using BigLock = std::lock_guard<foundation::msg_svc::threadutil::CountedMutex>;

BigLock bigLock() {
    return BigLock(*foundation::msg_svc::threadutil::getBFL());
}

// Asks the reference library for its total through the array interface: one named metric in, one
// array out. The raw output is wrapped in an `ArrayPtr` at once, which takes over its release.
std::uint64_t totalUses() {
    const matrix::ArrayPtr metric = matrix::create("TotalRefCount");
    const ztArray_tag* const inputs[] = {metric.get()};
    ztArray_tag* output = nullptr;
    matrixref::detail::refMetrics(1, &output, 1, inputs);
    return matrix::elements<std::uint64_t>(matrix::ArrayPtr(output).get()).front();
}

}  // namespace

void makeValue(const kxutil::contextmgr::QvmID& owner) {
    const BigLock busy = bigLock();
    // The reference tables are set up before the first reference is created.
    matrixref::detail::refInitMatrixReferences({}, {});
    matrix::ArrayPtr value = support::functionHandle([] { ++lent->destroyed; });
    lent->owner = owner;
    lent->reference = matrixref::refCreateRef(owner, owner, value, false);
}

ReplyPtr Errand::deliver(const Routing& /*routing*/) const {
    const auto news = boost::make_shared<News>();
    const BigLock busy = bigLock();
    switch (verb) {
        case Lend:
            for (std::uint64_t use = 0; use < count; ++use) {
                // Each use is made from its own shared copy, so a `count` of 3 yields three
                // separate byte forms for `kHolder`.
                matrix::ArrayPtr copy = ztCreateSharedDataCopy(lent->reference.get());
                std::string error;
                news->lent.push_back(support::bytesOf(
                    matrixref::refCopyAndConvertArray(copy, kHolder, lent->owner, error)));
            }
            break;
        case Drop: lent->reference.reset(); break;
        case Tell: break;
    }
    // Read after the verb has taken effect and under the same lock, so the figures include this
    // errand's own change.
    news->uses = totalUses();
    news->destroyed = lent->destroyed;
    return news;
}

template <class Archive>
void Errand::serializeFields(Archive& archive, unsigned /*version*/) {
    field(archive, "message", base_object<Message>(*this));
    field(archive, "verb", verb);
    field(archive, "count", count);
}
KXUTIL_DEFINE_ARCHIVE_FORM(Errand)

template <class Archive>
void News::serializeFields(Archive& archive, unsigned /*version*/) {
    field(archive, "reply", base_object<Reply>(*this));
    field(archive, "lent", lent);
    field(archive, "uses", uses);
    field(archive, "destroyed", destroyed);
}
KXUTIL_DEFINE_ARCHIVE_FORM(News)

}  // namespace lender

KXUTIL_REGISTER_ARCHIVE_CLASS(lender::Errand)
KXUTIL_REGISTER_ARCHIVE_CLASS(lender::News)
