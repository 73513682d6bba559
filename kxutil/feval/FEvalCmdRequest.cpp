#include "kxutil/feval/FEvalCmdRequest.hpp"

namespace cmddistributor::detail {

FEvalCmdRequestBase::FEvalCmdRequestBase(Function function, std::uint64_t nlhs,
                                         boost::shared_ptr<FEvalIIP::Data> data,
                                         const SinkPtr& outputSink, const SinkPtr& errorSink,
                                         const QvmID& client, const QvmID& server,
                                         std::string source)
    : CmdRequest(DEFAULT_STREAM, outputSink, errorSink),
      unit_(boost::make_shared<FEvalIIP>(std::move(function), nlhs, std::move(data), getStreamID(),
                                         getOutputSink(), getErrorSink(), client, server,
                                         /*portableOutput=*/false, std::move(source))) {}

boost::shared_ptr<IIP> FEvalCmdRequestBase::createIIP() const {
    return unit_;
}

}  // namespace cmddistributor::detail
