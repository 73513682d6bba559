#include "context/Loans.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/core/util/Immortal.hpp"
#include "kxutil/matrixref/MatrixRef.hpp"

namespace iqm::loans {
namespace {

using namespace kxutil::matrixref;

/// The uses of one tag that borrowers keep. Each use comes back by a message of its own, or all of
/// a borrower's uses at once when it is lost. A message does not say who sends it, so when several
/// borrow the tag, it is not known whose use came back: then the lost borrower is taken to have
/// sent them, so that no use is given back twice, at the risk of keeping a value too long.
struct Loan {
    std::map<std::string, std::uint64_t> uses;  // by borrower
    std::uint64_t unattributed = 0;             // uses that came back from one of them

    /// True once every use has come back.
    bool settle() {
        if (uses.size() == 1) {
            std::uint64_t& kept = uses.begin()->second;
            const std::uint64_t settled = std::min(kept, unattributed);
            kept -= settled;
            unattributed -= settled;
            if (kept == 0) {
                uses.clear();
            }
        }
        std::uint64_t outstanding = 0;
        for (const auto& [borrower, count] : uses) {
            outstanding += count;
        }
        return outstanding <= unattributed;
    }

    /// The uses of `borrower` that have not come back.
    std::uint64_t forget(const std::string& borrower) {
        const auto kept = uses.extract(borrower);
        if (!kept) {
            return 0;
        }
        const std::uint64_t settled = std::min(kept.mapped(), unattributed);
        unattributed -= settled;
        return kept.mapped() - settled;
    }
};

struct Borrowers {
    std::mutex mutex;
    std::unordered_map<std::uint64_t, Loan> loans;
};

Borrowers& borrowers() {
    static foundation::core::util::Immortal<Borrowers> all;
    return *all;
}

void noteUse(std::uint64_t tag, const std::string& exchangeName) {
    const std::lock_guard lock(borrowers().mutex);
    ++borrowers().loans[tag].uses[exchangeName];
}

void releaseUses(std::uint64_t tag, std::uint64_t count) {
    for (; count != 0; --count) {
        detail::refReleaseServiceTag(tag);
    }
}

}  // namespace

void note(const std::string& exchangeName, const ztArray_tag* output) {
    if (refIsRef(output)) {
        const std::uint64_t tag = detail::refGetTag(output);
        if (detail::refFindTag(tag) != kxutil::contextmgr::UndefinedQvmID) {
            noteUse(tag, exchangeName);
        }
    } else if (ztIsContainer(output)) {
        for (std::size_t slot = 0; slot < matrix::slotCount(output); ++slot) {
            note(exchangeName, ztGetCell(output, slot));
        }
    }
}

void release(std::uint64_t tag) {
    {
        const std::lock_guard lock(borrowers().mutex);
        auto& loans = borrowers().loans;
        if (const auto loan = loans.find(tag); loan != loans.end()) {
            ++loan->second.unattributed;
            if (loan->second.settle()) {
                loans.erase(loan);
            }
        }
    }
    releaseUses(tag, 1);
}

void releaseAllOf(const std::string& exchangeName) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> returned;  // tags and their uses
    {
        const std::lock_guard lock(borrowers().mutex);
        auto& loans = borrowers().loans;
        for (auto loan = loans.begin(); loan != loans.end();) {
            if (const std::uint64_t kept = loan->second.forget(exchangeName)) {
                returned.emplace_back(loan->first, kept);
            }
            loan = loan->second.settle() ? loans.erase(loan) : std::next(loan);
        }
    }
    for (const auto& [tag, count] : returned) {
        releaseUses(tag, count);
    }
}

}  // namespace iqm::loans
