#include "kxutil/feval/FEvalOpaqueData.hpp"

#include <mutex>

#include "kxutil/core/ContextRegistry.hpp"
#include "kxutil/core/ZtArrayBytes.hpp"

namespace cmddistributor::detail {

using IDType = FEvalIIP::IDType;
using kxutil::cmddistributor::ZtArrayDeleter;

SharedArrays copyToShared(std::span<const ztArray_tag* const> arrays) {
    const MatrixArrays copies = copyArrays(arrays);
    SharedArrays shared;
    shared.reserve(copies->size());
    for (auto& copy : *copies) {
        shared.emplace_back(copy.release(), copy.get_deleter());
    }
    return shared;
}

SharedInputData::FEvalOpaqueInputData(const SharedArrays& inputs) : arrays_(inputs) {}

SharedInputData::FEvalOpaqueInputData(const std::vector<boost::shared_ptr<ztArray_tag>>& inputs)
    : arrays_(inputs.begin(), inputs.end()) {}

SharedInputData::~FEvalOpaqueInputData() = default;

FEvalIIP::Arguments SharedInputData::getInputs() const {
    return sharedCopies(borrowAll(arrays_));
}

FEvalIIP::SerializedArguments SharedInputData::serialize() const {
    return serializeZtArrays(borrowAll(arrays_));
}

void SharedInputData::setDeleters(kxutil::contextmgr::QcrID owner) {
    for (const auto& array : arrays_) {
        if (auto* const deleter = boost::get_deleter<ZtArrayDeleter>(array)) {
            deleter->set(owner);
        }
    }
}

std::unique_ptr<FEvalResult> FEvalOpaqueDataResult<void>::createResult(
    const IDType& id, DataArrays&& /*outputs*/) const {
    return std::make_unique<FEvalResult>(id, boost::any());
}

std::unique_ptr<FEvalResult> FEvalOpaqueDataResult<void>::createResult(
    const IDType& id, std::vector<ztArray_tag*>& /*outputs*/) const {
    return std::make_unique<FEvalResult>(id, boost::any());
}

std::unique_ptr<FEvalResult> FEvalOpaqueDataResult<DataArrays>::createResult(
    const IDType& id, DataArrays&& outputs) const {
    return std::make_unique<FEvalResult>(id, std::move(outputs));
}

std::unique_ptr<FEvalResult> FEvalOpaqueDataResult<DataArrays>::createResult(
    const IDType& id, std::vector<ztArray_tag*>& outputs) const {
    const std::lock_guard lock(*kxutil::qvm::getBFL());
    DataArrays arrays;
    arrays.reserve(outputs.size());
    for (const ztArray_tag* output : outputs) {
        arrays.push_back(foundation::korvandata::Array::fromMatrix(ztCreateSharedDataCopy(output)));
    }
    return createResult(id, std::move(arrays));
}

std::unique_ptr<FEvalResult> FEvalOpaqueDataResult<MatrixArrays>::createResult(
    const IDType& id, DataArrays&& outputs) const {
    return std::make_unique<FEvalResult>(id, std::move(outputs));
}

std::unique_ptr<FEvalResult> FEvalOpaqueDataResult<MatrixArrays>::createResult(
    const IDType& id, std::vector<ztArray_tag*>& outputs) const {
    MatrixArrays list = adoptArrays(outputs);
    if (const auto owner = kxutil::contextmgr::ContextRegistry::getQcrIDIfQcrActive()) {
        for (auto& output : *list) {
            output.get_deleter().set(*owner);
        }
    }
    return std::make_unique<FEvalResult>(id, boost::any(std::move(list)));
}

}  // namespace cmddistributor::detail
