#include "kxutil/feval/FEvalResult.hpp"

#include <ostream>
#include <stdexcept>
#include <utility>

#include <boost/serialization/vector.hpp>

#include "feval/ArchivedVariant.hpp"
#include "foundation/serialization/DefineArchiveForm.hpp"

namespace cmddistributor {

using namespace foundation::serialization;
using kxutil::cmddistributor::EDIDataWrapper;
using kxutil::cmddistributor::EXECUTION_SUCCEEDED;

namespace {

using ResultsAlreadyMoved = FEvalResult::ResultsAlreadyMoved;
using ArchivedResults = kxutil::feval::ArchivedVariant<
    boost::variant<SerializedArrays, EDIDataWrapper, ResultsAlreadyMoved>>;

constexpr const char* kResults = "results";

template <class Archive>
void saveResults(Archive& archive, const FEvalResult::Results& results) {
    if (const auto* const bytes = boost::get<SerializedArrays>(&results)) {
        ArchivedResults::save(archive, kResults, *bytes);
    } else if (const auto* const arrays = boost::get<DataArraysPtr>(&results)) {
        ArchivedResults::save(archive, kResults, EDIDataWrapper(**arrays));
    } else {
        ArchivedResults::save(archive, kResults, ResultsAlreadyMoved());
    }
}

template <class Archive>
FEvalResult::Results loadResults(Archive& archive) {
    ArchivedResults::Variant loaded;
    ArchivedResults::load(archive, kResults, loaded);
    if (auto* const bytes = boost::get<SerializedArrays>(&loaded)) {
        return std::move(*bytes);
    }
    if (auto* const wrapper = boost::get<EDIDataWrapper>(&loaded)) {
        return std::move(wrapper->arrays);
    }
    return ResultsAlreadyMoved();
}

}  // namespace

FEvalResult::FEvalResult(const IDType& id, boost::any&& value)
    : IIPResult(id, EXECUTION_SUCCEEDED), results_(std::move(value)) {}

FEvalResult::FEvalResult(const IDType& id, SerializedArrays outputs)
    : IIPResult(id, EXECUTION_SUCCEEDED), results_(std::move(outputs)) {}

FEvalResult::FEvalResult(const IDType& id, DataArrays&& outputs)
    : FEvalResult(id, DataArraysPtr(new DataArrays(std::move(outputs)))) {}

FEvalResult::FEvalResult(const IDType& id, DataArraysPtr&& outputs)
    : IIPResult(id, EXECUTION_SUCCEEDED) {
    if (!outputs) {
        throw std::invalid_argument("The list of outputs cannot be null.");
    }
    results_ = std::move(outputs);
}

FEvalResult::Results FEvalResult::takeResults() {
    const std::lock_guard lock(mutex_);
    return std::exchange(results_, ResultsAlreadyMoved());
}

std::ostream& FEvalResult::fillStream(std::ostream& out) const {
    const std::lock_guard lock(mutex_);
    const auto* const value = boost::get<boost::any>(&results_);
    const std::type_info& type = value != nullptr ? value->type() : results_.type();
    return IIPResult::fillStream(out) << "typeid: " << type.name() << std::endl;
}

template <class Archive>
void serialize(Archive& /*archive*/, ResultsAlreadyMoved& /*nothing*/, unsigned /*version*/) {}

template <class Archive>
void FEvalResult::serializeFields(Archive& archive, unsigned /*version*/) {
    field(archive, "IIPResult", base_object<IIPResult>(*this));
    if constexpr (isLoading<Archive>) {
        results_ = loadResults(archive);
    } else {
        saveResults(archive, results_);
    }
}
KXUTIL_DEFINE_ARCHIVE_FORM(FEvalResult)

}  // namespace cmddistributor

KXUTIL_REGISTER_ARCHIVE_CLASS(cmddistributor::FEvalResult)
