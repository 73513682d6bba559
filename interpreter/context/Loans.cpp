#include "context/Loans.hpp"

#include "foundation/core/util/Immortal.hpp"
#include "foundation/msg_svc/threadutil/ConcurrentMap.hpp"
#include "kxutil/matrixref/MatrixRef.hpp"

namespace iqm::loans {
namespace {

using namespace kxutil::matrixref;

auto& borrowers() {
    using ByTag = foundation::msg_svc::threadutil::ConcurrentMap<std::uint64_t, std::string>;
    static foundation::core::util::Immortal<ByTag> all;
    return *all;
}

}  // namespace

void note(const std::string& exchangeName, const ztArray_tag* output) {
    if (refIsRef(output)) {
        const std::uint64_t tag = detail::refGetTag(output);
        if (detail::refFindTag(tag) != kxutil::contextmgr::UndefinedQvmID) {
            borrowers().insert(tag, exchangeName);
        }
    } else if (ztIsContainer(output)) {
        for (std::size_t slot = 0; slot < matrix::slotCount(output); ++slot) {
            note(exchangeName, ztGetCell(output, slot));
        }
    }
}

void release(std::uint64_t tag) {
    borrowers().erase(tag);
    detail::refReleaseServiceTag(tag);
}

void releaseAllOf(const std::string& exchangeName) {
    borrowers().forEach([&](std::uint64_t tag, const std::string& borrower) {
        if (borrower == exchangeName && borrowers().erase(tag)) {
            detail::refReleaseServiceTag(tag);
        }
    });
}

}  // namespace iqm::loans
