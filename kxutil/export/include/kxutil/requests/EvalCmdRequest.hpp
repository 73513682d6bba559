#pragma once

#include <string>

#include <boost/smart_ptr/shared_ptr.hpp>

#include "foundation/Export.hpp"
#include "kxutil/requests/CmdRequest.hpp"
#include "kxutil/requests/CodeType.hpp"

namespace foundation::korvandata {
class ICustomWorkspace;
}

namespace cmddistributor {

/// Asks the interpreter to evaluate a command. `isUserEval` is true for one that the user typed,
/// and `source` names the issuer in logs and traces.
class KXUTIL_EXPORT EvalCmdRequest : public CmdRequest {
public:
    using WorkspacePtr = boost::shared_ptr<foundation::korvandata::ICustomWorkspace>;

    /// The command's variables live in `workspace` or, if that is null, in the interpreter's own.
    EvalCmdRequest(bool isUserEval, IqmStreamID streamID, const WorkspacePtr& workspace,
                   const boost::shared_ptr<kxutil::io::KXSink>& outputSink,
                   const boost::shared_ptr<kxutil::io::KXSink>& errorSink,
                   const std::u16string& command, CodeType codeType, std::string source);

    /// A conventional command in the interpreter's own workspace.
    EvalCmdRequest(bool isUserEval, IqmStreamID streamID,
                   const boost::shared_ptr<kxutil::io::KXSink>& outputSink,
                   const boost::shared_ptr<kxutil::io::KXSink>& errorSink,
                   const std::u16string& command, std::string source);

    const std::u16string& getCmdString() const { return command_; }
    const CodeType& getCodeType() const { return codeType_; }
    const WorkspacePtr& getExternalWorkspace() const { return workspace_; }

protected:
    boost::shared_ptr<IIP> createIIP() const override;

private:
    WorkspacePtr workspace_;
    std::u16string command_;
    bool isUserEval_;
    CodeType codeType_;
    std::string source_;
};

}  // namespace cmddistributor
