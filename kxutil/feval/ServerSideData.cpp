#include "feval/ServerSideData.hpp"

#include <mutex>
#include <string>
#include <utility>

#include "foundation/msg_svc/threadutil/CountedMutex.hpp"
#include "kxutil/core/ExternalString.hpp"
#include "kxutil/core/ZtArrayBytes.hpp"
#include "kxutil/matrixref/MatrixRef.hpp"

namespace cmddistributor {

ServerSideData::ServerSideData(FEvalIIP::SerializedArguments arguments, FEvalIIP::QvmID client,
                               FEvalIIP::QvmID server, bool isOutputConvertedFromEDI)
    : arguments_(std::move(arguments)),
      client_(client),
      server_(server),
      isOutputConvertedFromEDI_(isOutputConvertedFromEDI) {}

FEvalIIP::Arguments ServerSideData::getInputs() const {
    if (const auto* const bytes = boost::get<SerializedArrays>(&arguments_)) {
        const std::vector<ztArray_tag*> arrays = detail::deserializeZtArrays(*bytes);
        return std::vector<const ztArray_tag*>(arrays.begin(), arrays.end());
    }
    return boost::get<kxutil::cmddistributor::EDIDataWrapper>(arguments_);
}

std::unique_ptr<FEvalResult> ServerSideData::createResult(const FEvalIIP::IDType& id,
                                                          DataArrays&& outputs) const {
    return std::make_unique<FEvalResult>(id, std::move(outputs));
}

std::unique_ptr<FEvalResult> ServerSideData::createResult(
    const FEvalIIP::IDType& id, std::vector<ztArray_tag*>& outputs) const {
    const std::lock_guard lock(*foundation::msg_svc::threadutil::getBFL());
    for (ztArray_tag*& output : outputs) {
        if (output != nullptr) {
            output = makeFitToTravel(matrix::ArrayPtr(std::exchange(output, nullptr))).release();
        }
    }
    return std::make_unique<FEvalResult>(
        id, detail::serializeZtArrays({outputs.begin(), outputs.end()}));
}

matrix::ArrayPtr ServerSideData::makeFitToTravel(matrix::ArrayPtr output) const {
    std::string error;
    matrix::ArrayPtr withStrings = kxutil::extstring::extstrCreateConvertedStringCopy(output);
    matrix::ArrayPtr converted =
        kxutil::matrixref::refCopyAndConvertArray(withStrings, client_, server_, error);
    if (!converted || !error.empty()) {
        throw RuntimeException(kxutil::cmddistributor::EXECUTION_FAILED, std::move(error));
    }
    return converted;
}

}  // namespace cmddistributor
