#include "kxutil/cmddistributor/PackagedTaskResult.hpp"

#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>

#include "foundation/serialization/DefineArchiveForm.hpp"
#include "kxutil/requests/PackagedTaskIIP.hpp"

namespace cmddistributor {

using namespace foundation::serialization;

PackagedTaskResult::PackagedTaskResult(const IDType& id,
                                       const boost::reference_wrapper<boost::any>& value)
    : PackagedTaskResult(id, std::move(value.get())) {}

PackagedTaskResult::PackagedTaskResult(const IDType& id, boost::any value)
    : IIPResult(id, kxutil::cmddistributor::EXECUTION_SUCCEEDED), value_(std::move(value)) {}

PackagedTaskResult::PackagedTaskResult(const IDType& id,
                                       boost::optional<RuntimeException> exception)
    : IIPResult(id, std::move(exception)) {}

PackagedTaskResult::PackagedTaskResult(const IDType& id, RuntimeException exception)
    : IIPResult(id, std::move(exception)) {}

std::ostream& PackagedTaskResult::fillStream(std::ostream& out) const {
    return IIPResult::fillStream(out) << "contains " << detail::demangle(type());
}

template <class Archive>
void PackagedTaskResult::serializeFields(Archive& archive, unsigned /*version*/) {
    field(archive, "IIPResult", base_object<IIPResult>(*this));
    std::string resultType = detail::demangle(type());
    field(archive, "result_type", resultType);
    if constexpr (isLoading<Archive>) {
        throw std::logic_error("cannot deserialize cmddistributor::PackagedTaskResult");
    }
}
KXUTIL_DEFINE_ARCHIVE_FORM(PackagedTaskResult)

}  // namespace cmddistributor

KXUTIL_REGISTER_ARCHIVE_CLASS(cmddistributor::PackagedTaskResult)
