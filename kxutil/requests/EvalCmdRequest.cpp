#include "kxutil/requests/EvalCmdRequest.hpp"

#include <utility>

#include <boost/smart_ptr/make_shared_object.hpp>

#include "kxutil/requests/EvalIIP.hpp"

namespace cmddistributor {

using kxutil::io::KXSink;

EvalCmdRequest::EvalCmdRequest(bool isUserEval, IqmStreamID streamID, const WorkspacePtr& workspace,
                               const boost::shared_ptr<KXSink>& outputSink,
                               const boost::shared_ptr<KXSink>& errorSink,
                               const std::u16string& command, CodeType codeType, std::string source)
    : CmdRequest(streamID, outputSink, errorSink),
      workspace_(workspace),
      command_(command),
      isUserEval_(isUserEval),
      codeType_(codeType),
      source_(std::move(source)) {}

EvalCmdRequest::EvalCmdRequest(bool isUserEval, IqmStreamID streamID,
                               const boost::shared_ptr<KXSink>& outputSink,
                               const boost::shared_ptr<KXSink>& errorSink,
                               const std::u16string& command, std::string source)
    : EvalCmdRequest(isUserEval, streamID, nullptr, outputSink, errorSink, command,
                     CodeType::ConventionalType, std::move(source)) {}

boost::shared_ptr<IIP> EvalCmdRequest::createIIP() const {
    return boost::make_shared<EvalIIP>(isUserEval_ ? EvalIIP::kUserEval : EvalIIP::kInternalEval,
                                       getStreamID(), workspace_, getOutputSink(), getErrorSink(),
                                       command_, codeType_, source_);
}

}  // namespace cmddistributor
