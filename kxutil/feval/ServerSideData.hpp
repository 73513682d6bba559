#pragma once

#include <memory>
#include <vector>

#include "kxutil/feval/FEvalIIP.hpp"

namespace cmddistributor {

/// The interpreter's side of a call from another process. It keeps the arguments as they arrived,
/// and makes results that can travel back.
class ServerSideData final : public FEvalIIP::Data {
public:
    ServerSideData(FEvalIIP::SerializedArguments arguments, FEvalIIP::QvmID client,
                   FEvalIIP::QvmID server, bool isOutputConvertedFromEDI);

    FEvalIIP::SerializedArguments serialize() const override { return arguments_; }
    FEvalIIP::Arguments getInputs() const override;

    std::unique_ptr<FEvalResult> createResult(const FEvalIIP::IDType& id,
                                              DataArrays&& outputs) const override;
    std::unique_ptr<FEvalResult> createResult(const FEvalIIP::IDType& id,
                                              std::vector<ztArray_tag*>& outputs) const override;

    bool isOutputConvertedFromEDI() const override { return isOutputConvertedFromEDI_; }

private:
    matrix::ArrayPtr makeFitToTravel(matrix::ArrayPtr output) const;

    FEvalIIP::SerializedArguments arguments_;
    FEvalIIP::QvmID client_;
    FEvalIIP::QvmID server_;
    bool isOutputConvertedFromEDI_;
};

}  // namespace cmddistributor
