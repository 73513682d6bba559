#include "kxutil/cmddistributor/IIPResult.hpp"

#include <ostream>
#include <utility>

#include <boost/serialization/optional.hpp>

#include "foundation/serialization/DefineArchiveForm.hpp"
#include "foundation/serialization/PartlyRead.hpp"

namespace cmddistributor {

using namespace foundation::serialization;
using kxutil::cmddistributor::EXECUTION_SUCCEEDED;
using kxutil::cmddistributor::inExecutionStatus;

IIPResult::IIPResult() {
    PartlyRead<IIPResult>::note(*this);
}

IIPResult::IIPResult(const IDType& id, boost::optional<RuntimeException> exception)
    : exception_(std::move(exception)), requestID_(id) {}

IIPResult::IIPResult(const IDType& id, RuntimeException exception)
    : exception_(std::move(exception)), requestID_(id) {}

IIPResult::IIPResult(const IDType& id, inExecutionStatus status) : requestID_(id) {
    if (status != EXECUTION_SUCCEEDED) {
        exception_.emplace(status);
    }
}

IIPResult::~IIPResult() = default;

inExecutionStatus IIPResult::getExecutionStatus() const {
    return exception_ ? exception_->getExecutionStatus() : EXECUTION_SUCCEEDED;
}

std::ostream& IIPResult::fillStream(std::ostream& out) const {
    return out << "EXECUTION_STATUS " << getExecutionStatus() << std::endl;
}

bool operator==(const IIPResult& left, const IIPResult& right) {
    return left.getExecutionStatus() == right.getExecutionStatus();
}

template <class Archive>
void IIPResult::serializeFields(Archive& archive, unsigned /*version*/) {
    field(archive, "exception", exception_);
    field(archive, "requestID", requestID_);
}
KXUTIL_DEFINE_ARCHIVE_FORM(IIPResult)

}  // namespace cmddistributor

KXUTIL_REGISTER_ARCHIVE_CLASS(cmddistributor::IIPResult)
