#pragma once

#include <iosfwd>
#include <mutex>
#include <vector>

#include <boost/any.hpp>
#include <boost/variant/variant.hpp>

#include "foundation/Export.hpp"
#include "foundation/serialization/ArchiveForm.hpp"
#include "kxutil/cmddistributor/IIPResult.hpp"
#include "kxutil/feval/EDIDataWrapper.hpp"

namespace cmddistributor {

/// Matrix arrays in the form of `detail::serializeZtArrays`: one byte vector for each.
using SerializedArrays = std::vector<std::vector<unsigned char>>;

/// The result of a function call that succeeded, with its outputs. `FEvalIIP::createResult` makes
/// it. Neither saving nor loading copies the outputs' data.
class KXUTIL_EXPORT FEvalResult : public IIPResult {
public:
    struct ResultsAlreadyMoved {};

    /// The `boost::any` stays in its process: in another it is `ResultsAlreadyMoved`. The pointer
    /// is never null.
    using Results =
        boost::variant<boost::any, SerializedArrays, DataArraysPtr, ResultsAlreadyMoved>;

    FEvalResult(const IDType& id, boost::any&& value);
    FEvalResult(const IDType& id, SerializedArrays outputs);
    FEvalResult(const IDType& id, DataArrays&& outputs);

    /// Throws `std::invalid_argument` for null.
    FEvalResult(const IDType& id, DataArraysPtr&& outputs);

    /// This would end up as a `boost::any`, and get lost on the way to another process.
    FEvalResult(const IDType& id, const DataArrays& outputs) = delete;

    const Results& getResults() const { return results_; }

    /// Leaves `ResultsAlreadyMoved`. Of the other calls, only `fillStream` may run meanwhile.
    Results takeResults();

    /// The execution status, and the type of what the result holds.
    virtual std::ostream& fillStream(std::ostream& out) const;

private:
    KXUTIL_ARCHIVE_FORM()

    FEvalResult() = default;

    mutable std::mutex mutex_;
    Results results_;
};

}  // namespace cmddistributor

KXUTIL_ARCHIVE_VERSION(cmddistributor::FEvalResult, 1)
KXUTIL_ARCHIVE_KEY(cmddistributor::FEvalResult)
